#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvora::dormisk {

// What the program was asked to do by its command line.
struct command_line {
    enum class outcome {
        help,   // the usage was asked for and has been shown: the program ends
        failed, // a syntax error, shown with the usage: the program ends
        parsed,
    };
    outcome result = outcome::failed;
    bool auto_sign = false;                              // -s --auto-sign
    bool auto_close = false;                             // -c --auto-close
    std::optional<std::filesystem::path> version_file{}; // -V --version FILE
    std::vector<std::filesystem::path> files{};          // in command-line order
};

// Parses `arguments` (the program's name first) with the toolkit's parser, which shows the
// usage for -h and on syntax errors: through the toolkit's message output once the toolkit
// runs, on stderr before.
command_line parse_command_line(std::vector<std::wstring> const& arguments);

} // namespace talvora::dormisk
