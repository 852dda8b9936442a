#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvora::utils {

// Converts UTF-8 to a wide string. Invalid UTF-8 (truncated or overlong sequences,
// surrogates, values beyond U+10FFFF) raises "Error converting UTF-8 string".
std::wstring utf8_to_wide(std::string_view text);

// Zero-terminated text; a null pointer gives the empty string.
std::wstring utf8_to_wide(char const* text);

// Converts UTF-8 into storage of the caller's without allocating, so that a secret leaves
// no copy behind: the number of characters written, or nothing when the text is not valid
// UTF-8 or does not fit (what was written then stays in `out` for the caller to wipe).
std::optional<std::size_t> utf8_to_wide(std::string_view text, std::span<wchar_t> out) noexcept;

// Converts a wide string to UTF-8. Characters that are not Unicode scalar values raise
// "Error converting UTF-8 string".
std::string wide_to_utf8(std::wstring_view text);

} // namespace talvora::utils
