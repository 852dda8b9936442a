/*
 * Tests the text form of settings. Keys are bracketed backslash paths, and under each one every
 * value is a line "Name = type:value". parse turns text into a document, find reads a value back
 * with a read_status, set and erase change it, and serialize writes it out. Lines the parser does
 * not understand are kept, so serializing reproduces the input with only a final newline added,
 * and a later set replaces just its own line. Names of keys and values match regardless of case.
 */
#include "talvora/registry/settings_document.hpp"

#include <gtest/gtest.h>

namespace talvora::registry {
namespace {

// Key paths are lists of parts that serialize joins with backslashes inside the brackets.
key_path const sorvane{L"Software", L"halvenor", L"Talvora", L"Sorvane"};
key_path const product{L"Software", L"halvenor", L"Talvora"};

TEST(settings_document, writes_a_readable_file_from_nothing) {
    settings_document document;
    // A stored value is type, number, text: a dword uses the number, the string kinds use the
    // text, and the other field stays empty.
    document.set(sorvane, L"TsaUrl", {value_type::string, 0, L"https://tsa.example/tsr"});
    document.set(sorvane, L"WindowPosX", {value_type::dword, 100, {}});
    document.set(product, L"LangCode", {value_type::string, 0, L"en_US"});
    document.set(sorvane, L"DoSignMetaData", {value_type::string, 0, L"always"});

    // A new document starts with a comment header giving the syntax. Sections follow in the order
    // their keys were first set and values in the order they were set, so the later DoSignMetaData
    // still joins the first section.
    EXPECT_EQ(document.serialize(),
              "# Talvora settings. Under each [key], one value a line:\n"
              "#   Name = dword:NUMBER | string:\"TEXT\" | expandable:\"TEXT with %VARIABLE%\"\n"
              "\n"
              "[Software\\halvenor\\Talvora\\Sorvane]\n"
              "TsaUrl = string:\"https://tsa.example/tsr\"\n"
              "WindowPosX = dword:100\n"
              "DoSignMetaData = string:\"always\"\n"
              "\n"
              "[Software\\halvenor\\Talvora]\n"
              "LangCode = string:\"en_US\"\n");
}

TEST(settings_document, reads_each_kind_of_value_line) {
    struct row {
        std::string_view line;
        read_status status;
        stored_value value;
    };
    for (auto const& r : {
             // A dword takes decimal or 0x hex up to 4294967295, the largest 32-bit value; one
             // more, a minus sign, trailing letters or no digits make it invalid. Strings decode
             // the \", \\, \n, \t and \x escapes, stop at an escaped zero, and turn a multi-byte
             // UTF-8 sequence into one wide character. An unknown escape, a byte that is not
             // UTF-8, a missing quote or text after the closing quote make it invalid.
             row{"V = dword:42", read_status::found, {value_type::dword, 42, {}}},
             row{"V=dword:0x1F", read_status::found, {value_type::dword, 31, {}}},
             row{"  V  =  dword:4294967295  ",
                 read_status::found,
                 {value_type::dword, 4294967295u, {}}},
             row{"V = dword:4294967296", read_status::invalid, {}},
             row{"V = dword:-1", read_status::invalid, {}},
             row{"V = dword:12abc", read_status::invalid, {}},
             row{"V = dword:", read_status::invalid, {}},
             row{"V = string:\"text\"", read_status::found, {value_type::string, 0, L"text"}},
             row{"V = string:\"\"", read_status::found, {value_type::string, 0, L""}},
             row{"V = string:\"a\\\"b\\\\c\\n\\t\\x01\"",
                 read_status::found,
                 {value_type::string, 0, L"a\"b\\c\n\t\x01"}},
             row{"V = string:\"up to\\x00 the zero\"",
                 read_status::found,
                 {value_type::string, 0, L"up to"}},
             row{"V = string:\"\xC5\xA1\"", read_status::found, {value_type::string, 0, L"\u0161"}},
             row{"V = expandable:\"%HOME%/x\"",
                 read_status::found,
                 {value_type::expandable_string, 0, L"%HOME%/x"}},
             row{"V = string:\"unterminated", read_status::invalid, {}},
             row{"V = string:\"a\" trailing", read_status::invalid, {}},
             row{"V = string:unquoted", read_status::invalid, {}},
             row{"V = string:\"\\q\"", read_status::invalid, {}},
             row{"V = string:\"\xFF\"", read_status::invalid, {}},
             row{"V = binary:00ff", read_status::invalid, {}},
             row{"V =", read_status::invalid, {}},
             row{"\"V\" = dword:7", read_status::found, {value_type::dword, 7, {}}},
             row{"V dword:7", read_status::missing, {}},
             row{"# V = dword:7", read_status::missing, {}},
         }) {
        // Every row's line sits under the same [K] header with a trailing newline, so only the
        // value line differs between rows.
        auto const document = settings_document::parse("[K]\n" + std::string{r.line} + "\n");
        auto const found = document.find({L"K"}, L"V");
        // Streaming r.line names the failing row, since all rows share this one loop.
        EXPECT_EQ(found.status, r.status) << r.line;
        if (r.status == read_status::found) {
            EXPECT_EQ(found.value, r.value) << r.line;
        }
    }
}

TEST(settings_document, a_damaged_file_still_yields_every_readable_value_and_keeps_its_lines) {
    // Mixes a CRLF line, a value before any header, lines that are not values, stray bytes, a
    // header without its closing bracket and an empty [] header, and ends without a newline.
    std::string const text = "; edited by hand\r\n"
                             "Orphan = dword:1\n"
                             "[Software\\halvenor\\Talvora\\Sorvane]\n"
                             "TsaUrl = string:\"https://tsa.example/\"\n"
                             "WindowPosX = dword:abc\n"
                             "this line makes no sense\n"
                             "\xFF\xFE garbage \x01\n"
                             "[unterminated\n"
                             "DoAppCloseQuery = dword:0\n"
                             "[]\n"
                             "X = dword:5";
    settings_document document = settings_document::parse(text);
    EXPECT_EQ(document.serialize(), text + "\n"); // nothing lost, only a final newline added

    EXPECT_EQ(document.find(sorvane, L"TsaUrl").value.text, L"https://tsa.example/");
    EXPECT_EQ(document.find(sorvane, L"WindowPosX").status, read_status::invalid);
    // The unclosed "[unterminated" line opens no section, so DoAppCloseQuery is still read under
    // the key above it.
    EXPECT_EQ(document.find(sorvane, L"DoAppCloseQuery").value.number, 0u);
    // Orphan comes before every header, so it belongs to no key, and even the empty path does not
    // find it.
    EXPECT_EQ(document.find({}, L"Orphan").status, read_status::missing);

    // Setting the unreadable value replaces its line in place; the other unreadable lines stay and
    // the old "abc" text disappears.
    document.set(sorvane, L"WindowPosX", {value_type::dword, 7, {}});
    auto const rewritten = document.serialize();
    EXPECT_NE(rewritten.find("this line makes no sense\n"), std::string::npos);
    EXPECT_NE(rewritten.find("\xFF\xFE garbage \x01\n"), std::string::npos);
    EXPECT_NE(rewritten.find("WindowPosX = dword:7\n"), std::string::npos);
    EXPECT_EQ(rewritten.find("abc"), std::string::npos);
}

TEST(settings_document, names_of_keys_and_values_ignore_case) {
    auto document =
        settings_document::parse("[software\\HALVENOR\\talvora\\sorvane]\ntsaurl = dword:1\n");
    EXPECT_EQ(document.find(sorvane, L"TsaUrl").status, read_status::found);
    document.set(sorvane, L"TSAURL", {value_type::dword, 2, {}});
    // The header keeps the spelling from the file, while the value line takes the name given to
    // set, with its new number.
    EXPECT_EQ(document.serialize(), "[software\\HALVENOR\\talvora\\sorvane]\nTSAURL = dword:2\n");
}

TEST(settings_document, new_values_join_their_key_and_erase_removes_only_the_value) {
    auto document = settings_document::parse("[A]\n# about a\nX = dword:1\n\n[B]\nY = dword:2\n");
    // A new value goes after the last line of its key, before the blank line that separates it
    // from [B], not at the end of the document.
    document.set({L"A"}, L"Z", {value_type::dword, 3, {}});
    EXPECT_EQ(document.serialize(),
              "[A]\n# about a\nX = dword:1\nZ = dword:3\n\n[B]\nY = dword:2\n");

    // Erasing under a differently cased name succeeds once. A second erase, or an erase under a
    // key that does not exist, returns false, and the comment line stays.
    EXPECT_TRUE(document.erase({L"a"}, L"x"));
    EXPECT_FALSE(document.erase({L"A"}, L"X"));
    EXPECT_FALSE(document.erase({L"C"}, L"X"));
    EXPECT_EQ(document.serialize(), "[A]\n# about a\nZ = dword:3\n\n[B]\nY = dword:2\n");
}

TEST(settings_document, any_text_and_name_survives_a_round_trip) {
    // The name and the text contain =, quotes, control characters, a %VARIABLE%, and characters
    // beyond one byte and beyond 16 bits. The writer has to escape or encode all of them for parse
    // to give them back unchanged.
    std::wstring const awkward_name = L"name with = and \"quotes\"";
    std::wstring const awkward_text = L"line1\nline2\r\t\"q\" \\ %PATH% \x7F \u010D \U0001F4C4";
    settings_document document;
    document.set({L"K"}, awkward_name, {value_type::string, 0, awkward_text});
    auto const reread = settings_document::parse(document.serialize());
    auto const found = reread.find({L"K"}, awkward_name);
    ASSERT_EQ(found.status, read_status::found);
    EXPECT_EQ(found.value.text, awkward_text);
    // The carriage return leaves only in escaped form, so the written text contains no raw \r.
    EXPECT_EQ(document.serialize().find('\r'), std::string::npos);
}

} // namespace
} // namespace talvora::registry
