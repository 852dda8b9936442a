#pragma once

#include "cli/arguments.hpp"

#include <functional>
#include <span>

namespace talvora::cli {

// Runs one subcommand: parses its arguments, answers --help, lets keys be unlocked with
// the passphrase options, and turns failures into error lines and an exit status (usage
// mistakes print the synopsis and give 2; failures of the operation give 3).
int run_command(command_spec const& spec, std::span<char const* const> arguments,
                std::function<int(parsed_arguments const&)> const& body);

} // namespace talvora::cli
