#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvora::sorvane {

// What the program was asked to do by its command line.
struct command_line {
    enum class outcome {
        help,   // the usage was asked for and has been shown: the program ends
        failed, // a syntax error, shown with the usage: nothing of the line is acted on
        parsed,
    };
    outcome result = outcome::failed;
    bool recover = false;                                // -r --recover
    bool hash = false;                                   // -a --hash
    bool sign = false;                                   // -s --sign
    bool signstamp = false;                              // -i --signstamp
    bool timestamp = false;                              // -t --timestamp
    bool verify = false;                                 // -v --verify
    std::optional<std::filesystem::path> merge_to{};     // -m --merge-to FILE
    std::optional<std::filesystem::path> version_file{}; // -V --version FILE
    std::vector<std::filesystem::path> files{};          // in command-line order
};

// Parses `arguments` (the program's name first) with the toolkit's parser, which shows the
// usage for -h and on syntax errors: through the toolkit's message output once the toolkit
// runs, on stderr before.
command_line parse_command_line(std::vector<std::wstring> const& arguments);

// The long switch a start that recovers after a crash is given.
inline constexpr char const* recover_switch = "--recover";

} // namespace talvora::sorvane
