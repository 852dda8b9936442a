#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvora::testing {

struct command_result {
    int exit_code = -1;
    std::string output;
};

// Runs a shell command line and captures what it writes to standard output; standard error
// goes where the test's own goes (add "2>&1" to capture it). For the external tools tests
// use as judges (openssl, unzip, python3).
command_result run_command(std::string const& command_line);

// `text` quoted for the shell, as one word.
std::string shell_quote(std::string_view text);

} // namespace talvora::testing
