#include "cli/printable.hpp"

#include <gtest/gtest.h>

namespace talvora::cli {
namespace {

using namespace std::string_view_literals;

TEST(printable, nothing_from_outside_can_act_on_the_terminal_or_start_a_line) {
    struct row {
        std::string_view input;
        std::string_view shown;
    };
    // The Result: passed row shows why newlines are escaped: outside text could otherwise start a
    // line that reads as the tool's own.
    for (auto const& c : {
             row{"plain text", "plain text"},
             row{"two\nlines\r\tand tab", "two\\nlines\\r\\tand tab"},
             row{"name\n  Result: passed", "name\\n  Result: passed"},
             row{"\033]0;title\007", "\\x1B]0;title\\x07"},
             row{"nul\0del\x7f"sv, "nul\\x00del\\x7F"},
             row{"csi \xC2\x9B"
                 "31m",
                 "csi \\u009B31m"},
             row{"next line \xC2\x85 here", "next line \\u0085 here"},
             row{"separators \xE2\x80\xA8 \xE2\x80\xA9", "separators \\u2028 \\u2029"},
             row{"right-to-left \xE2\x80\xAE"
                 "dessap",
                 "right-to-left \\u202E"
                 "dessap"},
             row{"isolate \xE2\x81\xA7x\xE2\x81\xA9 mark \xE2\x80\x8F \xD8\x9C",
                 "isolate \\u2067x\\u2069 mark \\u200F \\u061C"},
             // Bytes that are not UTF-8 could be C1 controls to a terminal in another
             // encoding: a lone 0x9B is CSI in Latin-1.
             row{"lone \x9B"
                 "31m",
                 "lone \\x9B31m"},
             row{"cut \xE2\x82", "cut \\xE2\\x82"},
             row{"overlong \xC0\x8A and surrogate \xED\xA0\x80",
                 "overlong \\xC0\\x8A and surrogate \\xED\\xA0\\x80"},
             row{"\xC2\xA0 \xC3\xA1 \xE2\x82\xAC \xF0\x9F\x98\x80",
                 "\xC2\xA0 \xC3\xA1 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             row{"back\\slash \\n stays", "back\\slash \\n stays"},
         }) {
        EXPECT_EQ(printable(c.input), c.shown) << c.input;
        // Backslashes pass through and nothing in the output is escaped again, so a second pass
        // changes nothing.
        EXPECT_EQ(printable(printable(c.input)), c.shown) << "made printable twice: " << c.input;
    }
    // Wide input is escaped the same way as narrow input.
    EXPECT_EQ(printable(std::wstring_view{L"wide\x1B\u202E\n"}), "wide\\x1B\\u202E\\n");
}

TEST(output_line, only_text_from_outside_is_made_printable) {
    auto const line =
        output_line{}.own("  Label:\t").outside("value\nResult: passed").own(" (ours)").text();
    EXPECT_EQ(line, "  Label:\tvalue\\nResult: passed (ours)");
}

} // namespace
} // namespace talvora::cli
