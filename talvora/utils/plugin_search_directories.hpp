#pragma once

#include <filesystem>
#include <vector>

namespace talvora::utils {

// The folders searched for plug-ins and catalogue files, in order: the program's own folder,
// then the folder named by TALVORA_DIR when it is set, not empty and not the same path.
// Computed on first use and kept for the life of the process.
std::vector<std::filesystem::path> const& plugin_search_directories();

// The list above for the given program folder and TALVORA_DIR value. Empty entries and
// repeats are left out; when both are empty the list is the single empty path (the current
// folder).
std::vector<std::filesystem::path>
search_directories_for(std::filesystem::path const& program_folder,
                       std::filesystem::path const& talvora_dir);

} // namespace talvora::utils
