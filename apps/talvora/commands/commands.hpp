#pragma once

#include <span>

// One function per subcommand of the tool; each takes the arguments after its name and
// returns the exit status.
namespace talvora::cli {

int run_cert(std::span<char const* const> arguments);

} // namespace talvora::cli
