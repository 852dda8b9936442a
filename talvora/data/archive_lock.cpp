#include "talvora/data/archive_lock.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace talvora::data {

// An exclusive flock on a folder, shared by the archive locks of this process.
struct folder_flock {
    detail::unique_fd fd;
};

namespace {

// Waits for an exclusive flock. A file system without locks lets us work unprotected.
bool lock_exclusive(int fd) {
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

bool still_named(int fd, std::filesystem::path const& path) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// The archives that threads of this process are writing, and the folder locks they share.
class process_claims {
public:
    static process_claims& instance() {
        static process_claims claims;
        return claims;
    }

    // False when the calling thread holds the archive already.
    bool claim(std::string const& archive) {
        std::unique_lock lock{mutex_};
        auto const self = std::this_thread::get_id();
        for (;;) {
            auto const holder = archives_.find(archive);
            if (holder == archives_.end()) {
                archives_.emplace(archive, self);
                return true;
            }
            if (holder->second == self) {
                return false;
            }
            released_.wait(lock);
        }
    }

    void release(std::string const& archive) {
        {
            std::lock_guard const lock{mutex_};
            archives_.erase(archive);
        }
        released_.notify_all();
    }

    // The folder lock held in this process, or a new one; empty when the folder cannot be
    // opened (errno tells why).
    std::shared_ptr<folder_flock> lock_folder(std::filesystem::path const& folder) {
        std::string const key = folder.native();
        {
            std::lock_guard const lock{mutex_};
            if (auto held = folders_[key].lock()) {
                return held;
            }
        }
        auto fresh = std::make_shared<folder_flock>();
        fresh->fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fresh->fd || !lock_exclusive(fresh->fd.get())) {
            return {};
        }
        std::lock_guard const lock{mutex_};
        folders_[key] = fresh;
        return fresh;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::thread::id> archives_;
    std::map<std::string, std::weak_ptr<folder_flock>> folders_;
};

std::string claim_key(std::filesystem::path const& path) {
    return std::filesystem::absolute(path).lexically_normal().native();
}

} // namespace

archive_lock::archive_lock(std::filesystem::path path, catalogue_message const& message)
    : claim_{claim_key(path)}, path_{std::move(path)} {
    if (!process_claims::instance().claim(claim_)) {
        throw winapi_error{translate(message), error_code::sharing_violation};
    }
    try {
        lock_current(message);
    } catch (...) {
        process_claims::instance().release(claim_);
        throw;
    }
}

archive_lock::~archive_lock() {
    file_.reset();
    folder_.reset();
    process_claims::instance().release(claim_);
}

void archive_lock::lock_current(catalogue_message const& message) {
    for (;;) {
        file_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (file_) {
            if (!lock_exclusive(file_.get())) {
                raise_last_error(message);
            }
            if (still_named(file_.get(), path_)) {
                return;
            }
            continue;
        }
        if (errno != ENOENT) {
            raise_last_error(message);
        }
        // No archive: hold the folder while creating it, unless one appeared meanwhile.
        auto const folder = path_.has_parent_path() ? path_.parent_path() : ".";
        folder_ = process_claims::instance().lock_folder(folder);
        if (!folder_) {
            raise_last_error(message);
        }
        struct stat status {};
        if (::stat(path_.c_str(), &status) != 0 && errno == ENOENT) {
            return;
        }
        folder_.reset();
    }
}

} // namespace talvora::data
