/*
 * Decides which offered paths the file list takes, comparing paths by their display text without
 * regard to letter case.
 */
#include "file_list_rules.hpp"

#include "talvora/gui/path_text.hpp"

#include <algorithm>

namespace talvora::dormisk {
namespace {

bool same_path(std::filesystem::path const& one, std::filesystem::path const& other) {
    // The false argument makes IsSameAs ignore case.
    return gui::path_text(one).IsSameAs(gui::path_text(other), false);
}

bool contains(std::vector<std::filesystem::path> const& paths, std::filesystem::path const& path) {
    return std::ranges::any_of(paths, [&](auto const& listed) { return same_path(listed, path); });
}

} // namespace

std::vector<std::filesystem::path> files_to_add(std::vector<std::filesystem::path> const& listed,
                                                std::vector<std::filesystem::path> const& offered) {
    std::vector<std::filesystem::path> taken;
    for (auto const& path : offered) {
        // Checking `taken` drops repeats within one offer. For example, offering "A.pdf" then
        // "a.pdf" keeps only "A.pdf", and "b.PDF" is refused by the extension test.
        if (path.extension() == ".pdf" && !contains(listed, path) && !contains(taken, path)) {
            taken.push_back(path);
        }
    }
    return taken;
}

} // namespace talvora::dormisk
