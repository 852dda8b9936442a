#pragma once

#include "cli/printable.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace talvora::cli {

enum exit_status : int {
    success = 0,
    checks_failed = 1, // verification found a failing or missing check
    usage_failed = 2,  // the command was called wrongly
    operation_failed = 3,
};

// Errors are printed as one line on stderr: "talvora: [item: ]message: details".
void install_error_presenter();

// Runs `action` for one item (a file, a certificate); a failure is printed with the item's
// name and gives false.
bool run_for(std::string_view item, std::function<void()> const& action);

// Prints a message of our own as an error line.
void print_error(std::string_view text);

// Prints "talvora: warning: " and the message (its outside text already made printable)
// as a line on stderr.
void print_warning(output_line const& message);

} // namespace talvora::cli
