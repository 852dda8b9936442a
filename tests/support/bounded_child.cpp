/*
 * Runs work in a forked child and waits for it for at most a set time. run_in_child forks, runs
 * the action in the child and exits with its result. The parent then polls through wait_bounded,
 * which kills and reaps a child that passes the deadline.
 */
#include "support/bounded_child.hpp"

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talvora::testing {

std::optional<int> wait_bounded(pid_t child, std::chrono::seconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, the child's pid once it has
        // ended, and -1 on error.
        pid_t const ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        // An interrupted call is retried; any other error ends the wait.
        if (ended < 0 && errno != EINTR) {
            throw std::runtime_error{"waitpid failed"};
        }
        // After the deadline the child is killed and then reaped with a blocking wait, so it does
        // not stay behind as a zombie.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        // Polls every 5 ms until the child ends or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return status;
}

std::optional<int> run_in_child(std::function<int()> const& action, std::chrono::seconds limit) {
    pid_t const child = ::fork();
    if (child < 0) {
        throw std::runtime_error{"fork failed"};
    }
    if (child == 0) {
        // 99 stays the exit code when the action throws.
        int code = 99;
        try {
            // _exit leaves the child without running exit handlers or flushing stdio buffers
            // copied from the parent. An exit code above 255 reaches the parent only in its low 8
            // bits.
            code = action();
        } catch (...) {
        }
        ::_exit(code);
    }
    auto const status = wait_bounded(child, limit);
    // A child ended by a signal gives nothing, the same as one that hung.
    if (!status || !WIFEXITED(*status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(*status);
}

} // namespace talvora::testing
