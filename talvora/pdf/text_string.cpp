/*
 * Converts a text string's bytes to UTF-8 by building a wide string first and passing it to the
 * lenient wide-to-UTF-8 conversion.
 */
#include "talvora/pdf/text_string.hpp"

#include "talvora/text/utf.hpp"

#include <cstdint>

namespace talvora::pdf {

std::string text_string_utf8(std::string const& bytes) {
    auto const unit = [&](std::size_t at) {
        return static_cast<char32_t>(static_cast<std::uint8_t>(bytes[at])) << 8 |
               static_cast<char32_t>(static_cast<std::uint8_t>(bytes[at + 1]));
    };
    std::wstring wide;
    if (bytes.starts_with("\xFE\xFF")) {
        // A trailing odd byte is ignored. A high surrogate with no low one after it, or a lone low
        // one, passes through unpaired. Example: D83D DE00 combines to 0x1F600.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t code = unit(i);
            bool const high = code >= 0xD800 && code <= 0xDBFF;
            if (high && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
                i += 2;
            }
            wide += static_cast<wchar_t>(code);
        }
    } else {
        for (char const c : bytes) {
            wide += static_cast<wchar_t>(static_cast<std::uint8_t>(c));
        }
    }
    return text::wide_to_utf8_lenient(wide);
}

} // namespace talvora::pdf
