#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/utf.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

TEST(utf8_to_wide, converts_every_sequence_length) {
    EXPECT_EQ(utf8_to_wide("plain"), L"plain");
    EXPECT_EQ(utf8_to_wide("\xC5\xBEi\xC5\xA1ka"), L"\u017Ei\u0161ka");
    EXPECT_EQ(utf8_to_wide("\xE2\x82\xAC"), L"\u20AC");
    EXPECT_EQ(utf8_to_wide("\xF0\x9F\x93\x84"), L"\U0001F4C4");
    EXPECT_EQ(utf8_to_wide(std::string_view{"a\0b", 3}), (std::wstring{L"a\0b", 3}));
}

TEST(utf8_to_wide, a_null_pointer_is_the_empty_string) {
    EXPECT_EQ(utf8_to_wide(static_cast<char const*>(nullptr)), L"");
}

TEST(utf8_to_wide, rejects_what_is_not_utf8) {
    for (std::string_view const bad : {
             "\x80",             // continuation without lead
             "\xC5",             // truncated
             "\xE2\x82",         // truncated
             "\xC0\xAF",         // overlong '/'
             "\xE0\x80\xAF",     // overlong '/'
             "\xED\xA0\x80",     // surrogate
             "\xF4\x90\x80\x80", // beyond U+10FFFF
             "\xFF",
         }) {
        try {
            utf8_to_wide(bad);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(bad);
        } catch (winapi_error const& error) {
            EXPECT_EQ(error.message(), L"Error converting UTF-8 string");
            EXPECT_EQ(error.code(), error_code::no_unicode_translation);
        }
    }
}

// The form for secrets writes into the caller's storage and says when it cannot.
TEST(decode_utf8, into_storage_of_the_caller) {
    struct row {
        std::string_view text;
        std::size_t room;
        std::optional<std::wstring> expected;
    };
    for (auto const& [text, room, expected] : {
             row{"pass", 4, L"pass"},
             row{"\xC5\xBEi\xC5\xA1ka \xF0\x9F\x93\x84", 7, L"\u017Ei\u0161ka \U0001F4C4"},
             row{"", 0, L""},                      // nothing, into no room
             row{"passw", 4, std::nullopt},        // does not fit
             row{"pa\xC5", 4, std::nullopt},       // truncated sequence
             row{"\xED\xA0\x80", 4, std::nullopt}, // surrogate
         }) {
        std::wstring storage(room, L'#');
        auto const written = text::decode_utf8(text, storage);
        ASSERT_EQ(written.has_value(), expected.has_value()) << ::testing::PrintToString(text);
        if (written) {
            EXPECT_EQ(storage.substr(0, *written), *expected);
        }
    }
}

TEST(wide_to_utf8, round_trips_and_rejects_non_characters) {
    std::wstring const text = L"Zm\u00E4\u010Fa \u20AC \U0001F4C4";
    EXPECT_EQ(utf8_to_wide(wide_to_utf8(text)), text);
    EXPECT_THROW(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), winapi_error);
    EXPECT_THROW(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), winapi_error);
}

TEST(lenient_conversion, replaces_what_cannot_be_converted) {
    EXPECT_EQ(text::utf8_to_wide_lenient("a\xFF"
                                   "b"),
              L"a\uFFFD"
              L"b");
    EXPECT_EQ(text::wide_to_utf8_lenient(std::wstring{L'a', static_cast<wchar_t>(0xDC00)}),
              "a\xEF\xBF\xBD");
}

} // namespace
} // namespace talvora::utils
