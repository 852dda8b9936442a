/*
 * Tests how environment variables are read. environment_variable decodes UTF-8 and raises
 * winapi_error when a variable is unset, unnamable or not UTF-8, while
 * environment_variable_or_empty gives an empty string in those cases. talvora_dir takes its folder
 * undecoded, and expand_environment_strings replaces %NAME% references to set variables only. Each
 * env_guard sets a variable, or unsets it when given nullopt, and restores it when it goes.
 */
#include "support/env_guard.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/environment.hpp"

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

using testing::env_guard;

TEST(environment_variable, reads_set_variables_in_utf8) {
    // A two-byte UTF-8 sequence, read back below as the one wide character U+0161.
    env_guard const value{"TALVORA_TEST_VALUE", "C:\\\xC5\xA1tamp"};
    env_guard const empty{"TALVORA_TEST_EMPTY", ""};
    EXPECT_EQ(environment_variable(L"TALVORA_TEST_VALUE"), L"C:\\\u0161tamp");
    EXPECT_EQ(environment_variable(L"TALVORA_TEST_EMPTY"), L"");
}

TEST(environment_variable, an_unset_variable_raises_and_the_lenient_form_gives_empty) {
    env_guard const unset{"TALVORA_DIR", std::nullopt};
    try {
        environment_variable(L"TALVORA_DIR");
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error getting environment variable");
        EXPECT_EQ(error.code(), error_code::envvar_not_found);
    }
    EXPECT_EQ(environment_variable_or_empty(L"TALVORA_DIR"), L"");
    // An unset TALVORA_DIR gives an empty path, not an error.
    EXPECT_EQ(talvora_dir(), std::filesystem::path{});
}

TEST(environment_variable, a_name_no_variable_can_have_is_not_set) {
    env_guard const pair{"TALVORA_TEST_PAIR", "key=value"};
    // Although TALVORA_TEST_PAIR holds "key=value", a name with "=" or an embedded zero (22
    // characters, counting the zero and "junk") matches no variable.
    for (auto const name : {std::wstring_view{L"TALVORA_TEST_PAIR=key"},
                            std::wstring_view{L"TALVORA_TEST_PAIR\0junk", 22}}) {
        EXPECT_THROW(environment_variable(name), winapi_error);
    }
}

TEST(environment_variable, a_value_that_is_not_utf8_raises) {
    // A lone 0xE9 byte is not valid UTF-8: the strict form raises, the lenient one gives an empty
    // string.
    env_guard const latin1{"TALVORA_TEST_VALUE", "caf\xE9"};
    EXPECT_THROW(environment_variable(L"TALVORA_TEST_VALUE"), winapi_error);
    EXPECT_EQ(environment_variable_or_empty(L"TALVORA_TEST_VALUE"), L"");
}

TEST(talvora_dir, takes_the_folder_byte_for_byte) {
    // The same kind of byte is accepted here, since the path is taken without decoding.
    env_guard const dir{"TALVORA_DIR", "/opt/plug\xE9ins"};
    EXPECT_EQ(talvora_dir(), std::filesystem::path{"/opt/plug\xE9ins"});
}

TEST(expand_environment_strings, replaces_references_to_set_variables_only) {
    env_guard const host{"TALVORA_TEST_HOST", "tsa.example"};
    env_guard const unset{"TALVORA_TEST_UNSET", std::nullopt};
    env_guard const with_equals{"TALVORA_TEST_PAIR", "key=value"};
    struct row {
        std::wstring_view text;
        std::wstring_view expanded;
    };
    // An unset variable's reference stays as written, and a % that opens no set variable's
    // reference stays as text, as in "50%" and "100% of".
    for (auto const& [text, expanded] : {
             row{L"https://%TALVORA_TEST_HOST%/tsr", L"https://tsa.example/tsr"},
             row{L"%TALVORA_TEST_HOST%%TALVORA_TEST_HOST%", L"tsa.exampletsa.example"},
             row{L"%TALVORA_TEST_UNSET%/x", L"%TALVORA_TEST_UNSET%/x"},
             row{L"100% of %TALVORA_TEST_HOST%", L"100% of tsa.example"},
             row{L"50%", L"50%"},
             row{L"%%", L"%%"},
             row{L"no references", L"no references"},
             // No variable has a name with "=" or a zero character in it.
             row{L"%TALVORA_TEST_PAIR=key%", L"%TALVORA_TEST_PAIR=key%"},
             row{std::wstring_view{L"%TALVORA_TEST_HOST\0x%", 21},
                 std::wstring_view{L"%TALVORA_TEST_HOST\0x%", 21}},
         }) {
        EXPECT_EQ(expand_environment_strings(text), expanded)
            << std::string(text.begin(), text.end());
    }
}

} // namespace
} // namespace talvora::utils
