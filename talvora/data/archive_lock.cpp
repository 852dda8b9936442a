#include "talvora/data/archive_lock.hpp"

#include "talvora/data/file.hpp"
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

// Takes an exclusive flock, calling `before_waiting` first when it is not free. A file
// system without locks lets us work unprotected.
bool lock_exclusive(int fd, std::function<void()> const& before_waiting) {
    int result = ::flock(fd, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
        before_waiting();
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
    }
    return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
}

// Whether `path` still names the file that was `open_file` when it was opened.
bool still_named(struct stat const& open_file, std::filesystem::path const& path) {
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
           open_file.st_ino == named.st_ino;
}

// The archives that threads of this process are writing, and the folder locks they share.
class process_claims {
public:
    static process_claims& instance() {
        static process_claims claims;
        return claims;
    }

    // False when the calling thread holds the archive already.
    bool claim(std::string const& archive, std::function<void()> const& before_waiting) {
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
            lock.unlock();
            before_waiting(); // it may release claims of this thread: not under the mutex
            lock.lock();
            if (archives_.contains(archive)) {
                released_.wait(lock);
            }
        }
    }

    void release(std::string const& archive) {
        {
            std::lock_guard const lock{mutex_};
            archives_.erase(archive);
        }
        released_.notify_all();
    }

    // The folder lock when this process holds it already; empty otherwise.
    std::shared_ptr<folder_flock> held_folder(std::filesystem::path const& folder) {
        std::lock_guard const lock{mutex_};
        auto const found = folders_.find(folder.native());
        return found == folders_.end() ? nullptr : found->second.lock();
    }

    // The folder lock held in this process, or a new one; empty when the folder cannot be
    // opened (errno tells why).
    std::shared_ptr<folder_flock> lock_folder(std::filesystem::path const& folder,
                                              std::function<void()> const& before_waiting) {
        std::string const key = folder.native();
        {
            std::lock_guard const lock{mutex_};
            if (auto held = folders_[key].lock()) {
                return held;
            }
        }
        auto fresh = std::make_shared<folder_flock>();
        fresh->fd.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fresh->fd || !lock_exclusive(fresh->fd.get(), before_waiting)) {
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

// The archive's identity, or its spelled-out path while its folder cannot be found (the
// lock then fails to open it anyway).
std::string claim_key(std::filesystem::path const& path,
                      std::optional<name_identity> const& identity) {
    if (identity) {
        return std::to_string(identity->device) + ':' + std::to_string(identity->folder) + '/' +
               identity->name;
    }
    return std::filesystem::absolute(path).lexically_normal().native();
}

} // namespace

archive_lock::archive_lock(std::filesystem::path path,
                           localisation::catalogue_message const& message,
                           std::function<void()> const& before_waiting)
    : identity_{identity_of_name(path)}, claim_{claim_key(path, identity_)}, path_{
                                                                                 std::move(path)} {
    if (!process_claims::instance().claim(claim_, before_waiting)) {
        throw winapi_error{localisation::translate(message), error_code::sharing_violation};
    }
    try {
        lock_current(message, before_waiting);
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

void archive_lock::lock_current(localisation::catalogue_message const& message,
                                std::function<void()> const& before_waiting) {
    auto const folder = path_.has_parent_path() ? path_.parent_path() : ".";
    for (;;) {
        // Held since before the look for the archive, the folder lock keeps other processes
        // from creating it meanwhile; it is let go before waiting for an existing archive.
        auto held = process_claims::instance().held_folder(folder);
        file_ = open_regular_file_if_exists(path_, O_RDONLY, message, status_);
        if (file_) {
            held.reset();
            if (!lock_exclusive(file_.get(), before_waiting)) {
                raise_last_error(message);
            }
            if (still_named(status_, path_)) {
                return;
            }
            continue;
        }
        if (held) {
            folder_ = std::move(held);
            return;
        }
        // No archive: hold the folder while creating it, unless one appeared meanwhile.
        folder_ = process_claims::instance().lock_folder(folder, before_waiting);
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
