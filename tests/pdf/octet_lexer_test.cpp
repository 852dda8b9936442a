// The octet lexer: which tokens a piece of PDF text gives, where they start and how long
// they are, row by row.

#include "pdf/token_dump.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pdf {
namespace {

// tokens is the expected dump, each token written as kind@start+length, with =value where it has
// one. stream_length is passed to token_dump for stream data and is 0 unless a case sets it.
struct lexer_case {
    char const* what;
    std::string input;
    std::string tokens;
    std::uint64_t stream_length = 0;
};

std::ostream& operator<<(std::ostream& out, lexer_case const& c) {
    return out << c.what;
}

class octet_lexer_cases : public ::testing::TestWithParam<lexer_case> {};

TEST_P(octet_lexer_cases, give_the_tokens_in_order) {
    // Each case is dumped twice. The third argument cuts the input into pieces of that many
    // octets, as the test at the end of this file does with 1, 7 and 13.
    EXPECT_EQ(testing::token_dump(GetParam().input, GetParam().stream_length), GetParam().tokens);
    EXPECT_EQ(testing::token_dump(GetParam().input, GetParam().stream_length, 1), GetParam().tokens)
        << "decided octet by octet";
}

// 5001 octets: '%', 4999 'c' and a line feed. The case expects no token before the line feed at
// 5000, so the over-long comment is skipped like junk.
std::string const long_comment = "%" + std::string(4999, 'c') + "\n";

INSTANTIATE_TEST_SUITE_P(
    table, octet_lexer_cases,
    ::testing::Values(
        lexer_case{"a float is one token, not 12 and a second number", "12.5 ",
                   "floating_point@0+4=12.5 whitespace@4+1"},
        lexer_case{"signed integers", "-7 +3 ",
                   "integer@0+2=-7 whitespace@2+1 integer@3+2=3 whitespace@5+1"},
        lexer_case{"a second period ends a float", "1.2.3 ", "integer@4+1=3 whitespace@5+1"},
        lexer_case{"a reference is integers and R", "1 0 R",
                   "integer@0+1=1 whitespace@1+1 integer@2+1=0 whitespace@3+1 ref@4+1"},
        lexer_case{"names end at the next delimiter", "/Type/Catalog>>",
                   "name@0+5=Type name@5+8=Catalog dictionary_end@13+2"},
        lexer_case{"names keep # escapes as they stand", "/A#20B ",
                   "name@0+6=A#20B whitespace@6+1"},
        lexer_case{"a hexadecimal string", "<4142> ", "string@0+6=AB whitespace@6+1"},
        lexer_case{"an odd last digit is the high nibble", "<414> ",
                   "string@0+5=A@ whitespace@5+1"},
        lexer_case{"a hexadecimal string holding a space is not a string", "<41 42> ",
                   "whitespace@3+1 integer@4+2=42 whitespace@7+1"},
        lexer_case{"literal strings nest and decode escapes", "(a(b)c\\)\\n\\101) ",
                   "string@0+15=a(b)c)\nA whitespace@15+1"},
        lexer_case{"a dictionary is not a hexadecimal string", "<</A 1>>",
                   "dictionary_begin@0+2 name@2+2=A whitespace@4+1 integer@5+1=1 "
                   "dictionary_end@6+2"},
        lexer_case{"a comment ends after its line feed", "%c\n1 ",
                   "comment@0+3 integer@3+1=1 whitespace@4+1"},
        lexer_case{"a comment ends after a carriage return alone", "%c\r1 0 obj\r",
                   "comment@0+3 integer@3+1=1 whitespace@4+1 integer@5+1=0 whitespace@6+1 "
                   "obj@7+3 whitespace@10+1"},
        lexer_case{"a NUL ends a comment without being part of it", std::string("%c\0 ", 4),
                   "comment@0+2 whitespace@3+1"},
        lexer_case{"a comment of 5000 octets is not one comment", long_comment + "1 ",
                   "whitespace@5000+1 integer@5001+1=1 whitespace@5002+1"},
        lexer_case{"%%EOF is its own token", "%%EOF\n", "eof@0+5 whitespace@5+1"},
        lexer_case{"%%EOF followed by garbage", "%%EOFxyz", "eof@0+5"},
        lexer_case{"%%EOF at the very end of the file", "startxref\n9\n%%EOF",
                   "startxref@0+9 whitespace@9+1 integer@10+1=9 whitespace@11+1 eof@12+5"},
        lexer_case{"CRLF line ends", "trailer\r\n<<>>\r\n",
                   "trailer@0+7 whitespace@7+2 dictionary_begin@9+2 dictionary_end@11+2 "
                   "whitespace@13+2"},
        lexer_case{"cross-reference entries", "xref\n0 1\n0000000000 65535 f \n",
                   "xref@0+4 whitespace@4+1 integer@5+1=0 whitespace@6+1 integer@7+1=1 "
                   "whitespace@8+1 integer@9+10=0 whitespace@19+1 integer@20+5=65535 "
                   "whitespace@25+1 free_ent@26+1 whitespace@27+2"},
        lexer_case{"junk octets are skipped", "@@ 5 ",
                   "whitespace@2+1 integer@3+1=5 whitespace@4+1"},
        lexer_case{"stream data is passed over by its length", "stream\nendobj<<\nendstream\n",
                   "stream@0+6 endstream@16+9 whitespace@25+1", 9},
        lexer_case{"without a length stream data is searched for endstream",
                   "stream\nxx eendstream endstream ", "stream@0+6 endstream@21+9 whitespace@30+1"},
        lexer_case{"integers of seven, eight and nine digits end at any delimiter",
                   "1234567/x 12345678[ 123456789] 0000012 -1234567 ",
                   "integer@0+7=1234567 name@7+2=x whitespace@9+1 integer@10+8=12345678 "
                   "array_begin@18+1 whitespace@19+1 integer@20+9=123456789 array_end@29+1 "
                   "whitespace@30+1 integer@31+7=12 whitespace@38+1 integer@39+8=-1234567 "
                   "whitespace@47+1"},
        lexer_case{"digits followed by a letter are junk", "123abc 7 45 ",
                   "whitespace@6+1 integer@7+1=7 whitespace@8+1 integer@9+2=45 whitespace@11+1"},
        lexer_case{"keywords that share their first octet",
                   "endobj endstream startxref trailer xref obj true R nul stream\n",
                   "endobj@0+6 whitespace@6+1 endstream@7+9 whitespace@16+1 startxref@17+9 "
                   "whitespace@26+1 trailer@27+7 whitespace@34+1 xref@35+4 whitespace@39+1 "
                   "obj@40+3 whitespace@43+1 true@44+4 whitespace@48+1 ref@49+1 whitespace@50+1 "
                   "in_use_ent@51+1 whitespace@54+1 stream@55+6"},
        lexer_case{"arrays and keywords", "[true false null]",
                   "array_begin@0+1 true@1+4 whitespace@5+1 free_ent@6+1 whitespace@11+1 "
                   "in_use_ent@12+1 array_end@16+1"}));

// Texts strung together at random (a fixed seed) from pieces of PDF syntax, broken ones
// included, with now and then a comment near the length at which it stops being one.
std::vector<std::string> syntax_soup(std::size_t count) {
    using namespace std::string_view_literals;
    // The NUL pieces use the sv suffix, because a plain "\0" would make a view of length zero and
    // lose the NUL.
    static std::string_view const pieces[] = {
        " ",        "\n",        "\r",         "\r\n",      "\t",
        "\f",       "0",         "12",         "-3",        "+4",
        ".",        "1.5",       "-.5",        "1.2.3",     "/Name",
        "/",        "(",         ")",          "\\",        "\\n",
        "\\(",      "\\101",     "<",          ">",         "<<",
        ">>",       "<4142>",    "<41 ",       "[",         "]",
        "R",        "n",         "f",          "obj",       "endobj",
        "stream",   "endstream", "xref",       "startxref", "trailer",
        "true",     "false",     "null",       "%",         "%%EOF",
        "%c",       "e",         "s",          "t",         "{",
        "\xff",     "#",         "end",        "str",       "%%",
        "1 0 obj",  "/Length",   " 0 R",       "<<>>",      "EOF",
        "\0"sv,     "%c\0"sv,    "0000000009", "123456789", "98765432109876543210",
        "-0.000001"};
    // A fixed seed makes every run build the same 3000 texts, so a failing input can be found
    // again.
    std::mt19937_64 random{15};
    std::vector<std::string> texts(count);
    for (auto& text : texts) {
        // Each text has 1 to 40 pieces.
        for (std::size_t n = 1 + random() % 40; n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        if (random() % 50 == 0) {
            // About one text in 50 gets a comment of 4091 to 4100 octets. Half of those also get a
            // line feed and "5 " after it.
            text += "%" + std::string(4090 + random() % 10, 'c') + (random() % 2 ? "\n5 " : "");
        }
    }
    return texts;
}

std::vector<std::string> seed_files() {
    std::vector<std::string> files;
    // Every file in the corpus folder is read whole, as bytes.
    for (auto const& entry : std::filesystem::directory_iterator{TALVORA_PDF_READER_CORPUS}) {
        std::ifstream in{entry.path(), std::ios::binary};
        files.emplace_back(std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{});
    }
    return files;
}

// Tokens read at once where the octets decide them, and tokens decided by the recognisers
// octet by octet, are the same tokens wherever the input is cut.
TEST(octet_lexer, gives_the_same_tokens_however_the_input_is_cut) {
    auto inputs = syntax_soup(3000);
    auto const files = seed_files();
    // The corpus must not be empty, so real files are always part of the check.
    ASSERT_FALSE(files.empty());
    inputs.insert(inputs.end(), files.begin(), files.end());
    for (auto const& input : inputs) {
        // Every dump uses a stream length of 3. The uncut dump is the reference, and ASSERT stops
        // at the first input whose cut dumps differ, printing that input.
        std::string const whole = testing::token_dump(input, 3);
        ASSERT_EQ(testing::token_dump(input, 3, 1), whole) << input;
        ASSERT_EQ(testing::token_dump(input, 3, 7), whole) << input;
        // Pieces longer than a word: runs of integers read at once end at a cut.
        ASSERT_EQ(testing::token_dump(input, 3, 13), whole) << input;
    }
}

} // namespace
} // namespace talvora::pdf
