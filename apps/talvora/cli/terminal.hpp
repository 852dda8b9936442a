#pragma once

#include "talvora/utils/secret_buffer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

namespace talvora::cli {

bool stderr_is_terminal();

// Wipes the progress line when one is shown, so that the next text starts a clean line.
void clear_progress_line();

// Asks on the controlling terminal without echoing what is typed. An answer longer than
// the buffer holds is not kept. Prompts may carry names from certificates and servers;
// they are shown made printable.
enum class hidden_answer { given, too_long, none /* no terminal, or the input ended */ };
hidden_answer read_hidden(std::string_view prompt, utils::secret_buffer& answer);

// Keeps a terminal from echoing what is typed (the line end still shows) while it lives,
// and gives the terminal back its previous mode when it goes, on every way out of the
// scope. Does nothing for a descriptor that is no terminal.
class hidden_input {
public:
    explicit hidden_input(int terminal) noexcept;
    hidden_input(hidden_input const&) = delete;
    hidden_input& operator=(hidden_input const&) = delete;
    ~hidden_input();

private:
    int terminal_;
    std::optional<termios> saved_;
};

// Asks a visible question on the controlling terminal. False when there is no terminal.
bool read_visible(std::string_view prompt, std::string& answer);

// "[3/10] report.pdf" on one self-overwriting stderr line, only when stderr is a terminal
// and the batch has more than one item. Error lines and prompts wipe it first.
class progress_line {
public:
    explicit progress_line(std::size_t total);
    progress_line(progress_line const&) = delete;
    progress_line& operator=(progress_line const&) = delete;
    ~progress_line();

    void show(std::size_t index, std::string_view item);
    void clear();

private:
    std::size_t total_;
    bool enabled_;
};

} // namespace talvora::cli
