#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace talvora::sorvane {

// The order of the list: by path, in ascending order of UTF-16 code units, letter case
// counting (so "B" comes before "a", and a character beyond U+FFFF, written as a surrogate
// pair, before U+E000 to U+FFFF).
bool in_list_order(std::filesystem::path const& first, std::filesystem::path const& second);

// The document an evidence file stands for: the path without its last extension when that
// is ".talvora", ".tvasig", ".tvap1s", ".tvapub", ".tvatsp" or ".tvasigtsp" (exactly, in
// this case); nothing for any other path. A ".tvahsh" file stands for itself.
std::optional<std::filesystem::path> companion_document(std::filesystem::path const& path);

// The regular files directly in a folder, not those in its subfolders (nor other folders,
// devices, pipes or sockets); in no particular order. Empty when it cannot be read.
std::vector<std::filesystem::path> regular_files_in(std::filesystem::path const& folder);

} // namespace talvora::sorvane
