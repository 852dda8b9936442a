/*
 * Converts between UTF-8 and wide strings through text::decode_utf8 and text::encode_utf8, which
 * report failure as an empty optional. converted_or_raise turns that empty result into a
 * winapi_error with the translated "Error converting UTF-8 string" and the no_unicode_translation
 * code.
 */
#include "talvora/utils/utf.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

namespace talvora::utils {
namespace {

constexpr localisation::catalogue_message error_converting{{.sorvane = 241},
                                                           L"Error converting UTF-8 string"};

template <typename Text>
Text converted_or_raise(std::optional<Text> converted) {
    if (!converted)
        throw winapi_error{localisation::translate(error_converting),
                           error_code::no_unicode_translation};
    // Moves the converted string out of the optional instead of copying it.
    return std::move(*converted);
}

} // namespace

std::wstring utf8_to_wide(std::string_view text) {
    return converted_or_raise(text::decode_utf8(text));
}

std::wstring utf8_to_wide(char const* text) {
    return text == nullptr ? std::wstring{} : utf8_to_wide(std::string_view{text});
}

std::string wide_to_utf8(std::wstring_view text) {
    return converted_or_raise(text::encode_utf8(text));
}

} // namespace talvora::utils
