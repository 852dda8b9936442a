/*
 * Talks to the user through the controlling terminal, opened afresh for each question, and shares
 * one flag that tells whether a progress line stands on stderr. A progress_line sets the flag when
 * it draws. Prompts call clear_progress_line first, which wipes the line and resets the flag, so a
 * question never starts in the middle of a progress line. A hidden question turns echo off through
 * a hidden_input for as long as the read lasts, and writes characters straight into the secret
 * buffer.
 */
#include "cli/terminal.hpp"

#include "cli/printable.hpp"
#include "talvora/detail/posix_handles.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace talvora::cli {
namespace {

detail::unique_fd open_terminal() {
    // O_NOCTTY keeps this open from making the terminal the controlling one. Callers test the
    // result and treat a failed open as no terminal.
    return detail::unique_fd{::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)};
}

void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t const written = ::write(fd, text.data(), text.size());
        // A failed or zero-byte write gives up silently. A partial write goes on with the rest of
        // the text.
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads one line into `out` (without the line end), at most `capacity` characters.
template <typename Append>
bool read_line(int fd, Append&& append) {
    char c = 0;
    bool any = false;
    // Reads one byte at a time, so nothing past the line end is taken from the terminal. Either CR
    // or LF ends the line. Gives false only when the input ended or failed before any byte came.
    while (::read(fd, &c, 1) == 1) {
        any = true;
        if (c == '\n' || c == '\r') {
            return true;
        }
        append(c);
    }
    return any;
}

// Whether a progress line stands on the terminal now.
bool progress_shown = false;

} // namespace

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void clear_progress_line() {
    if (progress_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progress_shown = false;
    }
}

hidden_input::hidden_input(int terminal) noexcept : terminal_{terminal} {
    termios mode{};
    if (::tcgetattr(terminal_, &mode) != 0) {
        return;
    }
    // saved_ is set only after tcgetattr succeeded, so for a descriptor that is no terminal the
    // destructor restores nothing.
    saved_ = mode;
    // Echo goes off but ECHONL stays on, so Enter still moves to a fresh line. TCSAFLUSH also
    // drops whatever was typed before the prompt.
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_lflag |= ECHONL;
    ::tcsetattr(terminal_, TCSAFLUSH, &mode);
}

hidden_input::~hidden_input() {
    if (saved_) {
        ::tcsetattr(terminal_, TCSAFLUSH, &*saved_);
    }
}

hidden_answer read_hidden(std::string_view prompt, utils::secret_buffer& answer) {
    clear_progress_line();
    auto const terminal = open_terminal();
    if (!terminal) {
        return hidden_answer::none;
    }
    hidden_input const hidden{terminal.get()};
    write_text(terminal.get(), printable(prompt));
    answer.clear();
    std::size_t length = 0;
    bool too_long = false;
    // Bytes past the capacity are not stored, but the read goes on to the line end, so the rest of
    // an overlong line is used up here and not left for the next prompt.
    bool const answered = read_line(terminal.get(), [&](char c) {
        if (length < utils::secret_buffer::capacity) {
            answer.data()[length++] = c;
        } else {
            too_long = true;
        }
    });
    // An overlong answer is wiped, not kept cut short.
    if (too_long) {
        answer.clear();
        return hidden_answer::too_long;
    }
    answer.set_size(length);
    // An empty line still counts as given. Only input that ended before any byte gives none.
    return answered ? hidden_answer::given : hidden_answer::none;
}

bool read_visible(std::string_view prompt, std::string& answer) {
    clear_progress_line();
    auto const terminal = open_terminal();
    if (!terminal) {
        return false;
    }
    write_text(terminal.get(), printable(prompt));
    answer.clear();
    return read_line(terminal.get(), [&answer](char c) { answer.push_back(c); });
}

progress_line::progress_line(std::size_t total)
    : total_{total}, enabled_{total > 1 && stderr_is_terminal()} {}

progress_line::~progress_line() {
    clear();
}

void progress_line::show(std::size_t index, std::string_view item) {
    if (enabled_) {
        // index counts from zero and is shown from one, so show(2, "report.pdf") in a batch of 10
        // prints "[3/10] report.pdf". The CR and ESC[K return to column one and erase the old
        // text.
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index + 1, total_, printable(item).c_str());
        std::fflush(stderr);
        progress_shown = true;
    }
}

void progress_line::clear() {
    // The flag is shared, so this wipes whatever progress line stands, even one drawn by another
    // progress_line.
    clear_progress_line();
}

} // namespace talvora::cli
