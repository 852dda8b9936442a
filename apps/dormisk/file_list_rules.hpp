#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace talvora::dormisk {

// From this many offered files on, the user is asked before they are added.
inline constexpr std::size_t files_needing_confirmation = 100;

// The paths of `offered`, in order, that the list takes: those whose extension is "pdf" in
// exactly these letters and that are neither listed nor offered earlier. Paths are compared
// without regard to letter case.
std::vector<std::filesystem::path> files_to_add(std::vector<std::filesystem::path> const& listed,
                                                std::vector<std::filesystem::path> const& offered);

} // namespace talvora::dormisk
