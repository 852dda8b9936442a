#pragma once

#include <span>

// One function per subcommand of the tool; each takes the arguments after its name and
// returns the exit status.
namespace talvora::cli {

int run_cert(std::span<char const* const> arguments);
int run_hash(std::span<char const* const> arguments);
int run_hashstr(std::span<char const* const> arguments);
int run_sign(std::span<char const* const> arguments);
int run_timestamp(std::span<char const* const> arguments);
int run_signstamp(std::span<char const* const> arguments);
int run_verify(std::span<char const* const> arguments);
int run_merge_to(std::span<char const* const> arguments);
int run_plugin(std::span<char const* const> arguments);
int run_pdf(std::span<char const* const> arguments);

} // namespace talvora::cli
