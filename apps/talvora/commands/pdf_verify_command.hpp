#pragma once

#include "cli/arguments.hpp"

// talvora pdf verify, a subcommand of talvora pdf.
namespace talvora::cli {

extern command_spec const pdf_verify_spec;
int pdf_verify_command(parsed_arguments const& arguments);

} // namespace talvora::cli
