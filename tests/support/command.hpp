#pragma once

#include <filesystem>
#include <string>

namespace talvora::testing {

struct command_result {
    int exit_code = -1;
    std::string output;
};

// Runs a shell command line and captures what it writes to standard output; standard error
// goes where the test's own goes. For the external tools tests use as judges (openssl).
command_result run_command(std::string const& command_line);

// `path` quoted for the shell.
std::string shell_quote(std::filesystem::path const& path);

} // namespace talvora::testing
