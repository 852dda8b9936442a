#pragma once

namespace talvora::dormisk {

// The program's version as "-V FILE" reports it.
inline constexpr char const* program_version = "0.4.002";

} // namespace talvora::dormisk
