/*
 * Checks `with_file_count`, which puts a file count in place of each %FILECOUNT% marker in a text.
 * Every occurrence is replaced, adjacent markers included, and a text without a complete marker
 * comes back unchanged.
 */
#include "talvora/gui/file_count_text.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

// One table row: the input text, the count to put in, and the text expected back.
struct count_case {
    std::wstring text;
    std::size_t count;
    std::wstring expected;
};

TEST(file_count_text, replaces_every_placeholder_and_leaves_the_rest) {
    // Edge rows: count 0 still replaces, two adjacent markers give "33", and "%FILECOUNT" without
    // its closing percent sign is left as it is.
    count_case const cases[] = {
        {L"Add %FILECOUNT% files?", 12, L"Add 12 files?"},
        {L"%FILECOUNT% of %FILECOUNT%", 0, L"0 of 0"},
        {L"%FILECOUNT%%FILECOUNT%", 3, L"33"},
        {L"No count here", 5, L"No count here"},
        {L"%FILECOUNT", 5, L"%FILECOUNT"},
    };
    for (auto const& [text, count, expected] : cases) {
        EXPECT_EQ(with_file_count(text, count), expected) << text;
    }
}

} // namespace
} // namespace talvora::gui
