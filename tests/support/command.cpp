/*
 * Runs a shell command through popen, reads its standard output to the end and then takes its
 * status from pclose. shell_quote wraps text in single quotes for the shell.
 */
#include "support/command.hpp"

#include "talvora/detail/posix_handles.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace talvora::testing {

command_result run_command(std::string const& command_line) {
    detail::pipe_ptr pipe{::popen(command_line.c_str(), "r")};
    if (!pipe) {
        throw std::runtime_error{"cannot run " + command_line};
    }
    command_result result;
    std::array<char, 4096> block{};
    while (std::size_t const got = std::fread(block.data(), 1, block.size(), pipe.get())) {
        result.output.append(block.data(), got);
    }
    // release hands the stream to pclose, so pipe_ptr no longer holds it after it is closed.
    int const status = ::pclose(pipe.release());
    // -1 marks a command that did not exit normally, such as one ended by a signal.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char const c : text) {
        // A quote inside the text closes the quoting, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace talvora::testing
