/*
 * Records the identity of a listed file (device, inode and link count from stat) when the item is
 * made, so later work can tell whether the path still names that file. It also holds the item's
 * latest verification results behind a mutex for readers on other threads.
 */
#include "apps/sorvane/items/item_info.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/file_details.hpp"
#include "talvora/localisation/translate.hpp"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;
constexpr catalogue_message error_locking{{.sorvane = 78}, L"Error locking file"};
constexpr catalogue_message moved_or_deleted{localisation::uncatalogued,
                                             L"The listed file was moved or deleted"};
constexpr catalogue_message not_the_listed_file{
    localisation::uncatalogued,
    L"The path no longer names the file that was listed: it was moved, deleted or replaced. "
    L"Remove it from the list and add it again."};

// This yields none when stat fails or the path is a directory, and none never equals a recorded
// identity. For example, a file replaced under the same name has a new inode, and an added hard
// link raises st_nlink; either makes unchanged false.
std::optional<file_identity> identity_of(std::filesystem::path const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return std::nullopt;
    return file_identity{status.st_dev, status.st_ino, status.st_nlink};
}

[[noreturn]] void raise_locking_error(std::filesystem::path const& path, int errno_value) {
    throw about_file(
        winapi_error{localisation::translate(error_locking), error_code_from_errno(errno_value)},
        path);
}

} // namespace

item_info::item_info(std::filesystem::path path) : path_{std::move(path)} {
    struct stat status {};
    // A path that cannot be stat'ed, or that names a directory, cannot be listed. Both cases throw
    // "Error locking file" about the path, carrying errno or EISDIR.
    if (::stat(path_.c_str(), &status) != 0)
        raise_locking_error(path_, errno);
    if (S_ISDIR(status.st_mode))
        raise_locking_error(path_, EISDIR);
    identity_ = {status.st_dev, status.st_ino, status.st_nlink};
}

bool item_info::unchanged() const {
    return identity_of(path_) == identity_;
}

void item_info::check_unchanged() const {
    if (!unchanged())
        throw winapi_error{localisation::translate(moved_or_deleted),
                           file_details(path_, localisation::translate(not_the_listed_file)),
                           error_code::file_not_found};
}

std::shared_ptr<pki::file_verification_results const> item_info::results() const {
    // A copy of the pointer is returned under the lock, so a reader keeps the old results alive
    // while set_results replaces them.
    std::scoped_lock const lock{mutex_};
    return results_;
}

void item_info::set_results(pki::file_verification_results results) {
    // The results object is built before locking, so the lock is held only for the pointer swap.
    auto fresh = std::make_shared<pki::file_verification_results const>(std::move(results));
    std::scoped_lock const lock{mutex_};
    results_ = std::move(fresh);
}

} // namespace talvora::sorvane
