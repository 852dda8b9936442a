#include "talvora/gui/instance/crash_recovery.hpp"

#include "talvora/gui/instance/recovery_file.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace talvora::gui {
namespace {

constexpr std::array fatal_signals{SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
// A start by recovery that dies sooner than this is not started again.
constexpr std::time_t shortest_life_restarted = 60;
constexpr std::size_t signal_stack_size = 64 * 1024;

std::time_t monotonic_seconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

} // namespace

struct crash_recovery::state {
    std::string file;
    std::vector<std::string> arguments;
    std::vector<char*> argument_pointers;
    bool restart_limited = false;
    std::time_t started = 0;
    std::atomic<std::string const*> text{nullptr};
    std::unique_ptr<std::string const> current;
    std::unique_ptr<std::string const> retired;
    std::vector<char> signal_stack = std::vector<char>(signal_stack_size);
    stack_t previous_stack{};
    std::array<struct sigaction, fatal_signals.size()> previous_actions{};
};

namespace {

std::atomic<crash_recovery::state*> installed{nullptr};

void write_all(int descriptor, char const* bytes, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t const written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void write_recovery_file(crash_recovery::state const& state) noexcept {
    std::string const* text = state.text.load();
    if (text == nullptr) {
        return;
    }
    int const descriptor =
        ::open(state.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        return;
    }
    write_all(descriptor, text->data(), text->size());
    ::fsync(descriptor);
    ::close(descriptor);
}

extern "C" void on_fatal_signal(int signal_number) {
    if (auto const* state = installed.load(); state != nullptr) {
        write_recovery_file(*state);
        bool const restart = !state->restart_limited ||
                             monotonic_seconds() - state->started >= shortest_life_restarted;
        if (restart) {
            // The new start must not inherit this handler's blocked signal.
            sigset_t unblocked;
            ::sigemptyset(&unblocked);
            for (int const fatal : fatal_signals) {
                ::sigaddset(&unblocked, fatal);
            }
            ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
            // Nor this process's files and sockets (the hand-over service among them).
            ::close_range(3, ~0U, 0);
            ::execv("/proc/self/exe", state->argument_pointers.data());
        }
    }
    // The handler was reset on entry: the signal, raised again, ends the process as it would
    // have without one.
    ::raise(signal_number);
}

} // namespace

crash_recovery::crash_recovery(std::filesystem::path recovery_file,
                               std::vector<std::string> restart_arguments, bool started_by_recovery)
    : state_{std::make_unique<state>()} {
    std::error_code error;
    std::filesystem::create_directories(recovery_file.parent_path(), error);
    state_->file = recovery_file.native();
    state_->arguments = std::move(restart_arguments);
    for (auto& argument : state_->arguments) {
        state_->argument_pointers.push_back(argument.data());
    }
    state_->argument_pointers.push_back(nullptr);
    state_->restart_limited = started_by_recovery;
    state_->started = monotonic_seconds();
    update({});

    crash_recovery::state* expected = nullptr;
    if (!installed.compare_exchange_strong(expected, state_.get())) {
        throw std::logic_error{"one crash recovery per process"};
    }
    // A stack of its own, so that the handler also runs when the stack overflowed.
    stack_t const signal_stack{state_->signal_stack.data(), 0, state_->signal_stack.size()};
    ::sigaltstack(&signal_stack, &state_->previous_stack);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &action, &state_->previous_actions[i]);
    }
}

crash_recovery::~crash_recovery() {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &state_->previous_actions[i], nullptr);
    }
    ::sigaltstack(&state_->previous_stack, nullptr);
    installed.store(nullptr);
}

void crash_recovery::update(std::vector<std::filesystem::path> const& paths) {
    auto text = std::make_unique<std::string const>(recovery_text(paths));
    // An empty list leaves nothing to recover: no file is written for it.
    state_->text.store(paths.empty() ? nullptr : text.get());
    // The text before the previous one can no longer be in a handler's hands.
    state_->retired = std::move(state_->current);
    state_->current = std::move(text);
}

} // namespace talvora::gui
