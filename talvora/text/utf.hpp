#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace talvora::text {

// The UTF-8 codec every layer converts with. Wide strings hold UTF-32 on this platform.

// Decodes UTF-8; empty when the text is not valid UTF-8 (truncated or overlong sequences,
// surrogates, values beyond U+10FFFF).
std::optional<std::wstring> decode_utf8(std::string_view text);

// Decodes UTF-8 into storage of the caller's without allocating, so that a secret leaves
// no copy behind: the number of characters written, or nothing when the text is not valid
// UTF-8 or does not fit (what was written then stays in `out` for the caller to wipe).
std::optional<std::size_t> decode_utf8(std::string_view text, std::span<wchar_t> out) noexcept;

// Encodes a wide string; empty when it holds a value that is not a Unicode scalar value.
std::optional<std::string> encode_utf8(std::wstring_view text);

// As above, but what cannot be converted becomes U+FFFD; for texts that are shown or
// printed, never for data.
std::string wide_to_utf8_lenient(std::wstring_view text);
std::wstring utf8_to_wide_lenient(std::string_view text);

} // namespace talvora::text
