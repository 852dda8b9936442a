#include "talvora/utils/utf.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/translate.hpp"

#include <cstdint>
#include <optional>

namespace talvora::utils {
namespace {

constexpr catalogue_message error_converting{{.sorvane = 241}, L"Error converting UTF-8 string"};
constexpr char32_t replacement_character = 0xFFFD;

[[noreturn]] void raise_conversion_error() {
    throw winapi_error{translate(error_converting), error_code::no_unicode_translation};
}

bool is_scalar_value(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes the sequence starting at text[pos] and advances pos; empty when invalid (pos then
// stands past the offending lead byte).
std::optional<char32_t> decode_one(std::string_view text, std::size_t& pos) {
    auto const lead = static_cast<std::uint8_t>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, value = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, value = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, value = lead & 0x07u, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (pos >= text.size() || (static_cast<std::uint8_t>(text[pos]) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (static_cast<std::uint8_t>(text[pos++]) & 0x3Fu);
    }
    if (value < minimum || !is_scalar_value(value)) {
        return std::nullopt;
    }
    return value;
}

void encode_one(char32_t c, std::string& out) {
    auto const put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

template <bool Lenient>
std::wstring decode(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto const c = decode_one(text, pos);
        if (!c && !Lenient) {
            raise_conversion_error();
        }
        out.push_back(static_cast<wchar_t>(c.value_or(replacement_character)));
    }
    return out;
}

template <bool Lenient>
std::string encode(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32 on this platform");
    std::string out;
    out.reserve(text.size());
    for (wchar_t const w : text) {
        auto c = static_cast<char32_t>(w);
        if (!is_scalar_value(c)) {
            if (!Lenient) {
                raise_conversion_error();
            }
            c = replacement_character;
        }
        encode_one(c, out);
    }
    return out;
}

} // namespace

std::wstring utf8_to_wide(std::string_view text) {
    return decode<false>(text);
}

std::wstring utf8_to_wide(char const* text) {
    return text == nullptr ? std::wstring{} : utf8_to_wide(std::string_view{text});
}

std::string wide_to_utf8(std::wstring_view text) {
    return encode<false>(text);
}

std::string wide_to_utf8_lenient(std::wstring_view text) {
    return encode<true>(text);
}

std::wstring utf8_to_wide_lenient(std::string_view text) {
    return decode<true>(text);
}

} // namespace talvora::utils
