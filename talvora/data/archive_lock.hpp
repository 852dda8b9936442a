#pragma once

#include "talvora/detail/posix_handles.hpp"
#include "talvora/utils/translate.hpp"

#include <filesystem>

namespace talvora::data {

// The exclusive right to replace an archive, between processes and between objects of one
// process: two updates of one archive cannot both copy its old content and lose each
// other's entries.
//
// The lock is taken on the archive file itself and lasts as long as the object. Updates
// replace the file by renaming a new one over it, so after waiting the lock may sit on a
// version that is no longer the archive's; the file is then opened anew. When there is no
// archive yet, an empty file is created in its place to carry the lock; an empty file
// holds no archive, and one that is not replaced is removed again.
class archive_lock {
public:
    // Waits for the lock; fails with `message` when the file can be neither opened nor
    // created, or not locked.
    archive_lock(std::filesystem::path path, catalogue_message const& message);
    archive_lock(archive_lock const&) = delete;
    archive_lock& operator=(archive_lock const&) = delete;
    ~archive_lock();

    // The locked archive file, open for reading; empty (size 0) when there is no archive.
    int fd() const noexcept { return fd_.get(); }
    bool holds_archive() const;

private:
    std::filesystem::path path_;
    detail::unique_fd fd_;
    bool created_ = false;
};

} // namespace talvora::data
