/*
 * Turns a parsed command line into the start plan: the merge target and files as given, plus the
 * files in the recovery file when no merge target is set, plus the ids of the commands to queue.
 */
#include "first_start.hpp"

#include "command_ids.hpp"
#include "talvora/gui/instance/recovery_file.hpp"

#include <system_error>

namespace talvora::sorvane {
namespace {

struct queued_command {
    bool command_line::*given;
    int id;
};

// The table's order is the order the commands are queued in, whatever their order on the line.
constexpr queued_command queued_commands[] = {
    {&command_line::hash, command_id::hash},
    {&command_line::sign, command_id::sign},
    {&command_line::timestamp, command_id::timestamp},
    {&command_line::signstamp, command_id::sign_and_timestamp},
    {&command_line::verify, command_id::verify},
};

std::vector<std::filesystem::path> recovered_files(std::filesystem::path const& file, bool recover,
                                                   std::function<bool()> const& ask_recovery) {
    std::error_code error;
    // The question is asked only without -r and when the file exists. The error_code overloads
    // keep exists and remove from throwing.
    if (!recover && std::filesystem::exists(file, error) && !ask_recovery()) {
        std::filesystem::remove(file, error);
        return {};
    }
    return gui::take_recovered_paths(file);
}

} // namespace

first_start plan_first_start(command_line const& line, std::filesystem::path const& recovery_file,
                             std::function<bool()> const& ask_recovery) {
    first_start plan{line.merge_to, line.files, {}};
    if (!line.merge_to) {
        auto recovered = recovered_files(recovery_file, line.recover, ask_recovery);
        // Recovered files go after the command line's: a.pdf on the line and b.pdf recovered give
        // a.pdf, b.pdf.
        plan.files.insert(plan.files.end(), recovered.begin(), recovered.end());
    }
    for (auto const& command : queued_commands) {
        if (line.*command.given) {
            plan.commands.push_back(command.id);
        }
    }
    return plan;
}

} // namespace talvora::sorvane
