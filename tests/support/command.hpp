#pragma once

#include <string>
#include <string_view>

namespace talvora::testing {

// Runs a shell command and collects what it writes to stdout and stderr.
struct command_result {
    int exit_code = -1;
    std::string output;
};
command_result run_command(std::string const& command);

// `text` quoted for the shell, as one word.
std::string shell_quote(std::string_view text);

} // namespace talvora::testing
