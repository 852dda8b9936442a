#pragma once

#include "command_line.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace talvora::sorvane {

// What the start that opens the main window does with its command line.
struct first_start {
    // -m T: the files are merged into T's archive and T alone is listed.
    std::optional<std::filesystem::path> merge_target;
    // The files to list (or to merge): the command line's, then those recovered.
    std::vector<std::filesystem::path> files;
    // The commands to queue, in the order they run: hash, sign, timestamp, sign and
    // timestamp, verify.
    std::vector<int> commands;
};

// Plans the start for a parsed command line. Without -m, the recovery file is read: loaded
// at once with -r, else, when it exists, `ask_recovery` decides whether it is loaded or only
// deleted; afterwards it is gone. With -m it is left as it is.
first_start plan_first_start(command_line const& line, std::filesystem::path const& recovery_file,
                             std::function<bool()> const& ask_recovery);

} // namespace talvora::sorvane
