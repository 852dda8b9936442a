#include "cli/signals.hpp"

#include "talvora/detail/posix_handles.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace talvora::cli {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM};

// Written by the signal handler, read by the thread that cancels. A token cannot be
// cancelled from a signal handler (it takes a lock); writing a byte can.
int signal_pipe_writer = -1;
std::atomic<int> signals_seen{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal) {
    if (signals_seen.fetch_add(1) > 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    int const saved = errno;
    char const byte = 1;
    [[maybe_unused]] auto const written = ::write(signal_pipe_writer, &byte, 1);
    errno = saved;
}

sigset_t stop_signal_set() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int const signal : stop_signals) {
        ::sigaddset(&set, signal);
    }
    return set;
}

} // namespace

utils::cancel_token handle_signals() {
    std::signal(SIGXFSZ, SIG_IGN);

    utils::cancel_token token;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return token; // the signals keep their default: they end the process
    }
    detail::unique_fd reader{ends[0]};
    signal_pipe_writer = ends[1];
    ::fcntl(signal_pipe_writer, F_SETFL, O_NONBLOCK);

    std::thread{[token, reader = std::move(reader)] {
        // The signal is to interrupt the waits of the threads that work, not this one's.
        sigset_t const stops = stop_signal_set();
        ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        char byte = 0;
        while (::read(reader.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        token.cancel();
    }}.detach();

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = stop_signal_set();
    action.sa_flags = 0; // no SA_RESTART: a read waiting at a prompt returns
    for (int const signal : stop_signals) {
        ::sigaction(signal, &action, nullptr);
    }
    return token;
}

} // namespace talvora::cli
