/*
 * Holds an exclusive flock on NAME.lock in the runtime folder from construction until release or
 * destruction.
 */
#include "talvora/gui/instance/startup_lock.hpp"

#include "talvora/error/raise.hpp"
#include "talvora/gui/instance/runtime_folder.hpp"
#include "talvora/gui/instance/startup_messages.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace talvora::gui {

startup_lock::startup_lock(std::string_view name)
    : file_{runtime_folder() / (std::string{name} + ".lock")} {
    descriptor_ =
        ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (descriptor_ < 0) {
        raise_last_error(error_creating_mutex);
    }
    int result = 0;
    // flock waits until the lock is free; a signal that interrupts the wait only restarts it.
    do {
        result = ::flock(descriptor_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved before close, which may change it.
        int const error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        raise_errno(error, error_locking_mutex);
    }
}

startup_lock::~startup_lock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_); // closing the only descriptor gives the lock up
    }
}

void startup_lock::release() {
    if (descriptor_ < 0) {
        return;
    }
    int const result = ::flock(descriptor_, LOCK_UN);
    // errno is read before close for the same reason. The descriptor is closed whether or not
    // unlocking worked, so a second release does nothing.
    int const error = errno;
    ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0) {
        raise_errno(error, error_unlocking_mutex);
    }
}

} // namespace talvora::gui
