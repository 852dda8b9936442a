#pragma once

#include "talvora/data/file.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/localisation/translate.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace talvora::data {

struct folder_flock;

// The exclusive right to replace an archive, between processes and between the threads and
// objects of one process, so that two updates of one archive cannot both copy its old
// content and lose each other's entries; it also makes the holder the only writer of the
// archive's temporary file.
//
// Within the process, one claim per archive, however its path is spelled (the folder's
// identity and the name count, see name_identity); a thread that claims an archive it
// already holds is refused rather than left waiting for itself. Between processes, an
// existing archive is locked itself (flock). Updates replace the file by renaming a new
// one over it, so after waiting the lock may sit on a version that is no longer the
// archive's; the file is then opened anew. While there is no archive yet, its folder is
// locked instead, until the new archive is in place; the threads of one process share
// that folder lock.
//
// A holder of other archive locks must not wait for this one while keeping them, or two
// batches that take the same archives in different orders would wait for each other for
// ever. So before it has to wait, the lock calls `before_waiting`, whose job is to let go
// of every other archive lock the caller holds (a commit group puts its archives in place).
class archive_lock {
public:
    // Waits for the lock; fails with `message` when the archive or its folder cannot be
    // opened or locked, the archive is not a regular file, or the calling thread already
    // holds the archive.
    archive_lock(std::filesystem::path path, localisation::catalogue_message const& message,
                 std::function<void()> const& before_waiting);
    archive_lock(archive_lock const&) = delete;
    archive_lock& operator=(archive_lock const&) = delete;
    ~archive_lock();

    // The current archive, open for reading; -1 when there is none.
    int fd() const noexcept { return file_.get(); }
    // What the system said of the current archive as it was opened (when there is one):
    // its size and permissions stay as they were while the lock is held, for updates only
    // rename a new file over it.
    struct stat const& status() const noexcept {
        return status_;
    }
    // Where the archive's name lives; nothing when its folder could not be found.
    std::optional<name_identity> const& identity() const noexcept { return identity_; }

private:
    void lock_current(localisation::catalogue_message const& message,
                      std::function<void()> const& before_waiting);

    std::optional<name_identity> identity_;
    std::string claim_;
    std::filesystem::path path_;
    detail::unique_fd file_;
    struct stat status_ {};
    std::shared_ptr<folder_flock> folder_;
};

} // namespace talvora::data
