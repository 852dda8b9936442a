#include "cli/printable.hpp"

#include <gtest/gtest.h>

namespace talvora::cli {
namespace {

TEST(printable, control_characters_cannot_reach_the_terminal) {
    struct row {
        std::string_view input;
        std::string_view shown;
    };
    using namespace std::string_view_literals;
    for (auto const& c : {
             row{"plain text", "plain text"},
             row{"two\nlines\r\tand tab", "two lines  and tab"},
             row{"\033]0;title\007", "?]0;title?"},
             row{"nul\0del\x7f"sv, "nul?del?"},
             row{"csi \xC2\x9B"
                 "31m",
                 "csi ?31m"},
             row{"\xC2\xA0 \xC3\xA1 \xE2\x82\xAC", "\xC2\xA0 \xC3\xA1 \xE2\x82\xAC"},
         }) {
        EXPECT_EQ(printable(c.input), c.shown) << c.input;
    }
}

} // namespace
} // namespace talvora::cli
