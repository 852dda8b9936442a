/*
 * Replaces each placeholder in a question's text with the count in decimal, scanning left to
 * right.
 */
#include "talvora/gui/file_count_text.hpp"

#include <string_view>

namespace talvora::gui {

std::wstring with_file_count(std::wstring text, std::size_t count) {
    std::wstring_view const placeholder = L"%FILECOUNT%";
    auto const number = std::to_wstring(count);
    // Resuming after the inserted digits keeps them out of the search: count 12 turns
    // "a%FILECOUNT%b" into "a12b".
    for (auto at = text.find(placeholder); at != std::wstring::npos;
         at = text.find(placeholder, at + number.size())) {
        text.replace(at, placeholder.size(), number);
    }
    return text;
}

} // namespace talvora::gui
