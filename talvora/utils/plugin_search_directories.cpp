/*
 * Builds the ordered, repeat-free list of folders searched for plug-ins and catalogue files from
 * the program's folder and TALVORA_DIR, and keeps it for the process.
 */
#include "talvora/utils/plugin_search_directories.hpp"

#include "talvora/utils/app_path.hpp"
#include "talvora/utils/environment.hpp"

#include <algorithm>

namespace talvora::utils {
namespace {

// "/opt/talvora/" and "/opt/talvora/./" name the folder "/opt/talvora" too.
std::filesystem::path without_trailing_separator(std::filesystem::path const& folder) {
    auto normal = folder.lexically_normal();
    // A trailing separator survives normalising as an empty filename, so "/opt/talvora/" becomes
    // "/opt/talvora"; the root "/" has no relative path and stays.
    if (!normal.has_filename() && normal.has_relative_path())
        return normal.parent_path();
    return normal;
}

} // namespace

std::vector<std::filesystem::path>
search_directories_for(std::filesystem::path const& program_folder,
                       std::filesystem::path const& talvora_dir) {
    std::vector<std::filesystem::path> folders;
    for (auto const& given : {program_folder, talvora_dir}) {
        auto const folder = without_trailing_separator(given);
        // Repeats are found by comparing normalised paths as text, so two different spellings of
        // one folder both stay.
        if (!folder.empty() && std::ranges::find(folders, folder) == folders.end())
            folders.push_back(folder);
    }
    if (folders.empty())
        folders.emplace_back();
    return folders;
}

std::vector<std::filesystem::path> const& plugin_search_directories() {
    // Built on the first call; if program_directory throws, the static is left uninitialised and
    // the next call tries again.
    static auto const folders = search_directories_for(program_directory(), talvora_dir());
    return folders;
}

} // namespace talvora::utils
