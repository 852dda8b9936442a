#pragma once

#include <filesystem>
#include <string_view>

namespace talvora::gui {

// Writes `version` and CR LF into `file`, which is made or replaced whole: until the new
// content is on disk the old file stays as it was. "Error writing to file" on failure.
void write_version_file(std::filesystem::path const& file, std::string_view version);

} // namespace talvora::gui
