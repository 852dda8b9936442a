/*
 * Decides the list's order and which paths it adds. Paths are compared by UTF-16 code units, an
 * evidence file maps to its document, and a folder gives up its direct regular files.
 */
#include "apps/sorvane/items/item_paths.hpp"

#include "talvora/text/utf.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace talvora::sorvane {
namespace {

// Compared exactly with path::extension, which holds only the last extension, so "a.pdf.TVASIG"
// does not match.
constexpr std::array<std::string_view, 6> companion_extensions{".talvora", ".tvasig", ".tvap1s",
                                                               ".tvapub",  ".tvatsp", ".tvasigtsp"};

// The UTF-16 code units of a path's name, as the list compares them.
std::u16string utf16_units(std::filesystem::path const& path) {
    std::u16string units;
    for (wchar_t const character : text::utf8_to_wide_lenient(path.native())) {
        auto const code = static_cast<char32_t>(character);
        if (code < 0x10000) {
            units.push_back(static_cast<char16_t>(code));
        } else {
            // Standard UTF-16 surrogates. U+1F600 has offset 0xF600, which gives 0xD800 + 0x3D =
            // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            auto const offset = code - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return units;
}

} // namespace

bool in_list_order(std::filesystem::path const& first, std::filesystem::path const& second) {
    auto const first_units = utf16_units(first);
    auto const second_units = utf16_units(second);
    if (first_units != second_units)
        return first_units < second_units;
    // Names that are not UTF-8 decode alike; their bytes still tell them apart.
    return first.native() < second.native();
}

std::optional<std::filesystem::path> companion_document(std::filesystem::path const& path) {
    auto const extension = path.extension().native();
    if (std::ranges::find(companion_extensions, extension) == companion_extensions.end())
        return std::nullopt;
    return std::filesystem::path{path}.replace_extension();
}

std::vector<std::filesystem::path> regular_files_in(std::filesystem::path const& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // An unreadable folder, or a failing step, ends the loop and returns what was found so far. An
    // entry whose type cannot be read is skipped.
    for (std::filesystem::directory_iterator entry{folder, error}, end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored))
            files.push_back(entry->path());
    }
    return files;
}

} // namespace talvora::sorvane
