#pragma once

#include "talvora/utils/secret_buffer.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace talvora::cli {

bool stderr_is_terminal();

// Wipes the progress line when one is shown, so that the next text starts a clean line.
void clear_progress_line();

// Asks on the controlling terminal without echoing what is typed. False when there is no
// terminal or the user ended the input. Prompts may carry names from certificates and
// servers; they are shown made printable.
bool read_hidden(std::string_view prompt, utils::secret_buffer& answer);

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
