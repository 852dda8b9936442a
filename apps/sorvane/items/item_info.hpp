#pragma once

#include "talvora/pki/utils/verification_results.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace talvora::sorvane {

// Which file a path named when it was listed: a file moved away, deleted or replaced under
// the same name no longer matches.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    friend bool operator==(file_identity const&, file_identity const&) = default;
};

// One listed file and what its last verification found. Shared by the list and, during an
// action, by its worker; the results are read by the painting on the main thread while the
// worker may store new ones, so they are swapped under a lock.
//
// An item keeps no file open: it remembers the file's identity when it is listed and
// compares it before every operation, so a list of thousands of files costs no descriptors.
class item_info {
public:
    // Fails with "Error locking file" when the path names no file that can be examined.
    explicit item_info(std::filesystem::path path);

    std::filesystem::path const& path() const noexcept { return path_; }

    // Whether the path still names the file that was listed.
    bool unchanged() const;
    // Fails with "The listed file was moved or deleted" (code 2) when it does not.
    void check_unchanged() const;

    // Null while the file has not been verified.
    std::shared_ptr<pki::file_verification_results const> results() const;
    void set_results(pki::file_verification_results results);

private:
    std::filesystem::path path_;
    file_identity identity_;
    mutable std::mutex mutex_;
    std::shared_ptr<pki::file_verification_results const> results_;
};

} // namespace talvora::sorvane
