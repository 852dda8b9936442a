#pragma once

#include "cli/arguments.hpp"

#include <functional>
#include <span>
#include <string_view>

namespace talvora::cli {

// Runs one subcommand: parses its arguments, answers --help, lets keys be unlocked with
// the passphrase options, and turns failures into error lines and an exit status (usage
// mistakes print the synopsis and give 2; failures of the operation give 3).
int run_command(command_spec const& spec, std::span<char const* const> arguments,
                std::function<int(parsed_arguments const&)> const& body);

// One subcommand of a command group, such as "import" of "talvora cert".
struct subcommand {
    std::string_view name;
    command_spec const* spec;
    int (*run)(parsed_arguments const&);
};

// Runs the subcommand the first argument names, through run_command. With no argument or
// --help it prints `usage` (to stderr and giving 2 when nothing was named); an unknown name
// is an error of usage.
int run_subcommand(std::string_view group, std::string_view usage,
                   std::span<subcommand const> subcommands, std::span<char const* const> arguments);

} // namespace talvora::cli
