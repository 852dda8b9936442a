#include "talvora/data/archive_lock.hpp"

#include "talvora/error/raise.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace talvora::data {
namespace {

bool lock_exclusive(int fd) {
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A file system without locks still lets us work, unprotected.
    return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

bool still_named(int fd, std::filesystem::path const& path) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

} // namespace

archive_lock::archive_lock(std::filesystem::path path, catalogue_message const& message)
    : path_{std::move(path)} {
    for (;;) {
        created_ = false;
        fd_.reset(::open(path_.c_str(), read_flags));
        if (!fd_ && errno == ENOENT) {
            fd_.reset(::open(path_.c_str(), read_flags | O_CREAT | O_EXCL, 0666));
            if (!fd_ && errno == EEXIST) {
                continue;
            }
            created_ = static_cast<bool>(fd_);
        }
        if (!fd_ || !lock_exclusive(fd_.get())) {
            int const error = errno;
            if (created_) {
                ::unlink(path_.c_str());
            }
            raise_errno(error, message);
        }
        if (still_named(fd_.get(), path_)) {
            return;
        }
    }
}

archive_lock::~archive_lock() {
    struct stat status {};
    if (created_ && still_named(fd_.get(), path_) && ::fstat(fd_.get(), &status) == 0 &&
        status.st_size == 0) {
        ::unlink(path_.c_str());
    }
}

bool archive_lock::holds_archive() const {
    struct stat status {};
    return fd_ && ::fstat(fd_.get(), &status) == 0 && status.st_size > 0;
}

} // namespace talvora::data
