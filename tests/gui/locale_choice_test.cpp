// Which entry of the language list stands for a language code.
#include "talvora/gui/locale_select_panel.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

// The rows show that "sk_SK" and "sk-SK" both find entry 2, so the hyphen and underscore spellings
// count as one code. A code missing from the list, an empty code and an empty list each give no
// index.
TEST(choice_index, finds_a_code_in_either_spelling_and_nothing_for_a_code_not_offered) {
    std::vector<translation::language_choice> const choices{
        {L"en_US", L"English (United States)"},
        {L"sk", L"slovenčina - Slovak"},
        {L"sk_SK", L"slovenčina - Slovak (Slovakia)"},
    };
    struct row {
        std::wstring code;
        std::optional<std::size_t> index;
    };
    // Each row pairs a code with the index it should find, and a failure prints the code of its
    // row.
    for (auto const& [code, index] :
         {row{L"en_US", 0}, row{L"sk", 1}, row{L"sk_SK", 2}, row{L"sk-SK", 2},
          row{L"de_DE", std::nullopt}, row{L"", std::nullopt}}) {
        EXPECT_EQ(choice_index(choices, code), index) << code;
    }
    EXPECT_EQ(choice_index({}, L"en_US"), std::nullopt);
}

} // namespace
} // namespace talvora::gui
