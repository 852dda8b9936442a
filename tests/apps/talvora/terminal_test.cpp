// The hidden passphrase prompt on a real (pseudo-)terminal: what is typed is not echoed,
// the terminal's mode comes back on every way out, and an over-long answer is refused.

#include "cli/terminal.hpp"

#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::cli {
namespace {

// A pseudo-terminal pair, closed when it goes.
struct pseudo_terminal {
    pseudo_terminal() {
        if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error{"no pseudo-terminal"};
        }
    }
    pseudo_terminal(pseudo_terminal const&) = delete;
    pseudo_terminal& operator=(pseudo_terminal const&) = delete;
    ~pseudo_terminal() {
        ::close(controller);
        ::close(terminal);
    }
    bool echoes() const {
        termios mode{};
        ::tcgetattr(terminal, &mode);
        return (mode.c_lflag & ECHO) != 0;
    }

    int controller = -1;
    int terminal = -1;
};

TEST(hidden_input, turns_echo_off_and_restores_the_mode_even_when_the_scope_is_left_by_an_error) {
    pseudo_terminal const pty;
    ASSERT_TRUE(pty.echoes());
    try {
        hidden_input const hidden{pty.terminal};
        EXPECT_FALSE(pty.echoes());
        throw std::runtime_error{"the reading failed"};
    } catch (std::runtime_error const&) {
    }
    EXPECT_TRUE(pty.echoes());
}

// What the terminal shows until `wanted` appears (or the other side closes).
std::string shown_until(int controller, std::string_view wanted) {
    std::string shown;
    while (shown.find(wanted) == std::string::npos) {
        pollfd ready{controller, POLLIN, 0};
        // Only a guard against a test that would hang; no answer is timed.
        if (::poll(&ready, 1, 60000) != 1) {
            break;
        }
        char buffer[256];
        ssize_t const got = ::read(controller, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return shown;
}

struct prompt_outcome {
    std::string answer; // "given:<text>", "too long" or "none"
    std::string shown;  // what the terminal showed after the prompt
};

// Types `typed` into read_hidden running in a child whose controlling terminal is a
// pseudo-terminal, once the prompt shows (text typed earlier is flushed by design).
prompt_outcome answer_prompt(std::string const& typed) {
    pseudo_terminal const pty;
    int result[2];
    if (::pipe(result) != 0) {
        throw std::runtime_error{"no pipe"};
    }
    pid_t const child = ::fork();
    if (child < 0) {
        throw std::runtime_error{"no child process"};
    }
    if (child == 0) {
        ::close(result[0]);
        ::setsid();
        ::ioctl(pty.terminal, TIOCSCTTY, 0);
        utils::secret_buffer answer;
        std::string text;
        switch (read_hidden("Passphrase: ", answer)) {
        case hidden_answer::given:
            text = "given:" + std::string{answer.view()};
            break;
        case hidden_answer::too_long:
            text = "too long";
            break;
        case hidden_answer::none:
            text = "none";
            break;
        }
        auto const written = ::write(result[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(result[1]);
    prompt_outcome outcome;
    shown_until(pty.controller, "Passphrase: ");
    auto const written = ::write(pty.controller, typed.data(), typed.size());
    EXPECT_EQ(written, static_cast<ssize_t>(typed.size()));
    char buffer[2048];
    for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;) {
        outcome.answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    outcome.shown = shown_until(pty.controller, "\n");
    EXPECT_TRUE(pty.echoes());
    return outcome;
}

TEST(read_hidden, reads_a_line_without_echoing_it_and_refuses_one_too_long) {
    auto const given = answer_prompt("correct horse\n");
    EXPECT_EQ(given.answer, "given:correct horse");
    EXPECT_EQ(given.shown.find("correct"), std::string::npos) << given.shown;

    auto const longest = answer_prompt(std::string(utils::secret_buffer::capacity, 'x') + "\n");
    EXPECT_EQ(longest.answer, "given:" + std::string(utils::secret_buffer::capacity, 'x'));

    auto const too_long =
        answer_prompt(std::string(utils::secret_buffer::capacity + 1, 'x') + "\n");
    EXPECT_EQ(too_long.answer, "too long");
}

} // namespace
} // namespace talvora::cli
