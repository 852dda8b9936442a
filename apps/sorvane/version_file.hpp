#pragma once

namespace talvora::sorvane {

// The program's version as "-V FILE" reports it.
inline constexpr char const* program_version = "0.4.000";

} // namespace talvora::sorvane
