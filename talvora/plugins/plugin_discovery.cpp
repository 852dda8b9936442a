/*
 * Lists plug-in candidates: for each folder in turn, the entries whose names end with the
 * extension, sorted by name and joined back onto the folder.
 */
#include "talvora/plugins/plugin_discovery.hpp"

#include <algorithm>
#include <system_error>

namespace talvora::plugins {
namespace {

std::vector<std::filesystem::path> matches_in(std::filesystem::path const& folder,
                                              std::string_view extension) {
    std::vector<std::filesystem::path> names;
    std::error_code error;
    // The error_code overloads make a missing or unreadable folder yield no entries instead of
    // raising; an error while stepping ends that folder's list with what was found.
    std::filesystem::directory_iterator entries{folder.empty() ? "." : folder, error};
    for (; !error && entries != std::filesystem::directory_iterator{}; entries.increment(error)) {
        auto name = entries->path().filename();
        if (name.native().ends_with(extension)) {
            names.push_back(std::move(name));
        }
    }
    std::ranges::sort(names);
    std::vector<std::filesystem::path> candidates;
    for (auto const& name : names) {
        candidates.push_back(folder / name);
    }
    return candidates;
}

} // namespace

std::vector<std::filesystem::path>
plugin_candidates(std::string_view extension, std::vector<std::filesystem::path> const& folders) {
    std::vector<std::filesystem::path> candidates;
    for (auto const& folder : folders) {
        auto found = matches_in(folder, extension);
        // A folder listed twice contributes its entries twice.
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    return candidates;
}

} // namespace talvora::plugins
