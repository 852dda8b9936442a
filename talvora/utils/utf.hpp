#pragma once

#include <string>
#include <string_view>

namespace talvora::utils {

// Converts UTF-8 to a wide string. Invalid UTF-8 (truncated or overlong sequences,
// surrogates, values beyond U+10FFFF) raises "Error converting UTF-8 string".
std::wstring utf8_to_wide(std::string_view text);

// Zero-terminated text; a null pointer gives the empty string.
std::wstring utf8_to_wide(char const* text);


// Converts a wide string to UTF-8. Characters that are not Unicode scalar values raise
// "Error converting UTF-8 string".
std::string wide_to_utf8(std::wstring_view text);

} // namespace talvora::utils
