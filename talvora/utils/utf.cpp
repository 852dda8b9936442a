#include "talvora/utils/utf.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/translate.hpp"

namespace talvora::utils {
namespace {

constexpr catalogue_message error_converting{241, L"Error converting UTF-8 string"};

template <typename Text>
Text converted_or_raise(std::optional<Text> converted) {
    if (!converted)
        throw winapi_error{translate(error_converting), error_code::no_unicode_translation};
    return std::move(*converted);
}

} // namespace

std::wstring utf8_to_wide(std::string_view text) {
    return converted_or_raise(text::decode_utf8(text));
}

std::wstring utf8_to_wide(char const* text) {
    return text == nullptr ? std::wstring{} : utf8_to_wide(std::string_view{text});
}

std::optional<std::size_t> utf8_to_wide(std::string_view text, std::span<wchar_t> out) noexcept {
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto const c = decode_one(text, pos);
        if (!c || written == out.size()) {
            return std::nullopt;
        }
        out[written++] = static_cast<wchar_t>(*c);
    }
    return written;
}

std::string wide_to_utf8(std::wstring_view text) {
    return converted_or_raise(text::encode_utf8(text));
}

} // namespace talvora::utils
