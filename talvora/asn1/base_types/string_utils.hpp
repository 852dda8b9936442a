/*
 * Decodes ASN.1 character strings into wide strings. read_text_octets gathers the content octets,
 * then one converter per string type turns them into one wchar_t per Unicode scalar value. Every
 * refusal raises winapi_error with string_conversion_message and a code. utf8_text_type serves
 * fields with a single string type, while directory_string picks the converter from the identifier
 * octet.
 */
#pragma once

#include "talvora/asn1/element_reader.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/utf.hpp"

#include <cstdint>
#include <string>

namespace talvora::asn1 {

// Used for every conversion failure here, including the UTF-16 and UCS-4 ones, not only for UTF-8.
inline constexpr localisation::catalogue_message string_conversion_message{
    {.sorvane = 137}, L"Error converting UTF-8 string"};

namespace detail {

// The converters push code points up to 0x10FFFF as single wchar_t values, which a 16-bit wchar_t
// could not hold.
static_assert(sizeof(wchar_t) == 4, "wide strings hold one Unicode scalar value per character");

// Callers pass either the code from the failed UTF-8 conversion or no_unicode_translation.
[[noreturn]] inline void raise_string_conversion_error(std::uint32_t code) {
    throw winapi_error{localisation::translate(string_conversion_message), code};
}

template <octet_reader Reader>
std::string read_text_octets(Reader& contents, content_length length) {
    std::string octets;
    // A size to reserve is only known for a definite length.
    if (length) {
        octets.reserve(initial_reservation(contents, *length));
    }
    read_definite_contents(contents, length, [&octets](std::span<std::uint8_t const> run) {
        octets.append(reinterpret_cast<char const*>(run.data()), run.size());
    });
    return octets;
}

inline std::wstring utf8_text(std::string const& octets) {
    try {
        return utils::utf8_to_wide(std::string_view{octets});
    } catch (winapi_error const& error) {
        raise_string_conversion_error(error.code());
    }
}

inline bool is_scalar_value(std::uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// BMPString: UTF-16 big-endian (surrogate pairs are accepted and combined).
inline std::wstring utf16be_text(std::string const& octets) {
    // An odd count cannot be made of whole 16-bit units.
    if (octets.size() % 2 != 0) {
        raise_string_conversion_error(error_code::no_unicode_translation);
    }
    std::wstring text;
    auto const unit = [&octets](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(octets[i]) << 8 |
                                          static_cast<std::uint8_t>(octets[i + 1]));
    };
    for (std::size_t i = 0; i < octets.size(); i += 2) {
        auto c = unit(i);
        // A high surrogate is combined only when a full next unit exists (octets i to i+3). For
        // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < octets.size()) {
            auto const low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Unpaired surrogates stay in the D800 to DFFF range and are refused here, whether high or
        // low.
        if (!is_scalar_value(c)) {
            raise_string_conversion_error(error_code::no_unicode_translation);
        }
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

// UniversalString: UCS-4 big-endian.
inline std::wstring ucs4be_text(std::string const& octets) {
    if (octets.size() % 4 != 0) {
        raise_string_conversion_error(error_code::no_unicode_translation);
    }
    std::wstring text;
    // Each group of four octets is read most significant first. A value above 0x10FFFF, or one in
    // the surrogate range, is refused.
    for (std::size_t i = 0; i < octets.size(); i += 4) {
        std::uint32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            c = c << 8 | static_cast<std::uint8_t>(octets[i + k]);
        }
        if (!is_scalar_value(c)) {
            raise_string_conversion_error(error_code::no_unicode_translation);
        }
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

// TeletexString, read as ISO 8859-1 the way certificates use it in practice.
inline std::wstring latin1_text(std::string const& octets) {
    std::wstring text;
    text.reserve(octets.size());
    for (auto const octet : octets) {
        // The cast through uint8_t maps octets 0x80 to 0xFF to U+0080 to U+00FF instead of to
        // negative values.
        text.push_back(static_cast<wchar_t>(static_cast<std::uint8_t>(octet)));
    }
    return text;
}

} // namespace detail

// A character string or time whose octets are UTF-8 (or its ASCII subset), decoded to a wide
// string. Invalid UTF-8 raises winapi_error "Error converting UTF-8 string".
template <std::uint8_t FirstOctet>
struct utf8_text_type {
    using value_type = std::wstring;
    static constexpr bool constructed_form = false;

    // FirstOctet is the whole identifier octet, so only the universal, primitive form of that tag
    // matches.
    static bool matches(identifier const& id) { return id.first_octet == FirstOctet; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length length,
                                std::wstring& value) {
        value = detail::utf8_text(detail::read_text_octets(contents, length));
    }
};

using utf8_string = utf8_text_type<0x0C>;
using printable_string = utf8_text_type<0x13>;
using ia5_string = utf8_text_type<0x16>;
// The time text as sent ("20240315103000.5Z"); it is parsed where it is used.
using generalized_time = utf8_text_type<0x18>;

// The string types X.520 attribute values are written in (DirectoryString, plus IA5String for
// e-mail addresses and domain components), all decoded to one wide string.
struct directory_string {
    using value_type = std::wstring;
    static constexpr bool constructed_form = false;

    static constexpr std::uint8_t utf8_octet = 0x0C;
    static constexpr std::uint8_t printable_octet = 0x13;
    static constexpr std::uint8_t teletex_octet = 0x14;
    static constexpr std::uint8_t ia5_octet = 0x16;
    static constexpr std::uint8_t universal_octet = 0x1C;
    static constexpr std::uint8_t bmp_octet = 0x1E;

    static bool matches(identifier const& id) {
        switch (id.first_octet) {
        case utf8_octet:
        case printable_octet:
        case teletex_octet:
        case ia5_octet:
        case universal_octet:
        case bmp_octet:
            return true;
        default:
            return false;
        }
    }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                std::wstring& value) {
        // The octets are read once, before the type is known to be valid text, so a conversion
        // error comes only after the whole content has been consumed.
        auto const octets = detail::read_text_octets(contents, length);
        switch (id.first_octet) {
        // Teletex, UniversalString and BMPString have their own converters. UTF8String,
        // PrintableString and IA5String all go through the UTF-8 conversion in the default case.
        case teletex_octet:
            value = detail::latin1_text(octets);
            break;
        case universal_octet:
            value = detail::ucs4be_text(octets);
            break;
        case bmp_octet:
            value = detail::utf16be_text(octets);
            break;
        default:
            value = detail::utf8_text(octets);
            break;
        }
    }
};

} // namespace talvora::asn1
