/*
 * Checks the JSON output in two ways. json_quoted is run on a table of inputs, each paired with
 * the exact literal it must give. A json_writer is driven through a fixed sequence of calls whose
 * text must match a pretty-printed layout byte for byte.
 */
#include "cli/json_writer.hpp"

#include <gtest/gtest.h>

namespace talvora::cli {
namespace {

// One row per escaping rule: what goes in, the literal that must come out.
TEST(json_writer, strings_are_escaped_and_always_valid_utf8) {
    struct row {
        std::string_view input;
        std::string_view literal;
    };
    using namespace std::string_view_literals;
    for (auto const& c : {
             row{"plain", R"("plain")"},
             row{"quote \" and backslash \\", R"("quote \" and backslash \\")"},
             row{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
             row{"\x01\x1f\x7f"sv, R"("\u0001\u001f\u007f")"},
             row{"nul \0 inside"sv, R"("nul \u0000 inside")"},
             row{"\xC3\xA1\xE2\x82\xAC\xF0\x9F\x94\x8F",
                 "\"\xC3\xA1\xE2\x82\xAC\xF0\x9F\x94\x8F\""},
             row{"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
             row{"lone \xFF byte", R"("lone \ufffd byte")"},
             row{"cut \xE2\x82", R"("cut \ufffd\ufffd")"},
             row{"overlong \xC0\xAF", R"("overlong \ufffd\ufffd")"},
             row{"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
             row{"beyond \xF4\x90\x80\x80", R"("beyond \ufffd\ufffd\ufffd\ufffd")"},
             row{"latin-1 caf\xE9!", R"("latin-1 caf\ufffd!")"},
         }) {
        EXPECT_EQ(json_quoted(c.input), c.literal) << c.input;
    }
}

TEST(json_writer, nests_objects_and_arrays_with_commas_in_between) {
    json_writer json;
    json.begin_object();
    json.key("a");
    json.number(-3);
    json.key("list");
    json.begin_array();
    json.boolean(true);
    json.null();
    json.begin_object();
    json.end_object();
    json.end_array();
    json.key("wide");
    json.string(std::wstring_view{L"\u00e1"});
    json.end_object();
    // The layout indents two spaces per level, puts commas only between items, writes an empty
    // object as {} and ends with a newline. The wide string comes out as UTF-8.
    EXPECT_EQ(json.text(), "{\n"
                           "  \"a\": -3,\n"
                           "  \"list\": [\n"
                           "    true,\n"
                           "    null,\n"
                           "    {}\n"
                           "  ],\n"
                           "  \"wide\": \"\xC3\xA1\"\n"
                           "}\n");
}

} // namespace
} // namespace talvora::cli
