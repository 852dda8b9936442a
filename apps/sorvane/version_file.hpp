#pragma once

#include <filesystem>

namespace talvora::sorvane {

// The program's version as "-V FILE" reports it.
inline constexpr char const* program_version = "0.4.000";

// Writes the version and CR LF into `file`, which is made or replaced whole: until the new
// content is on disk the old file stays as it was.
void write_version_file(std::filesystem::path const& file);

} // namespace talvora::sorvane
