/*
 * Checks that hash_string reads a document written to a temporary folder and returns its hash as
 * lowercase hexadecimal in a wide string, for each supported algorithm. It also checks that
 * hash_strings_match compares a computed hash with user input while ignoring letter case, but not
 * length or digits, and that hash_comparison_text gives the fixed message for each outcome.
 */
#include "support/temp_folder.hpp"
#include "talvora/pki/utils/hash_string.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::temp_folder;

TEST(hash_string, is_the_lower_case_hexadecimal_hash_of_the_document) {
    // Each row pairs an algorithm and the raw bytes of a document with the exact lowercase text
    // expected back.
    struct case_ {
        hash_algorithm algorithm;
        std::string content;
        std::wstring text;
    };
    std::vector<case_> const cases = {
        {hash_algorithm::sha1, "abc", L"a9993e364706816aba3e25717850c26c9cd0d89d"},
        {hash_algorithm::sha1, "", L"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {hash_algorithm::md5, "abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {hash_algorithm::sha1, std::string(1000000, 'a'),
         L"34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    temp_folder const folder;
    for (auto const& [algorithm, content, text] : cases) {
        // Every case writes under the same name, so the expected hash relies on each write
        // replacing the previous content.
        auto const document = folder.write("document", content);
        EXPECT_EQ(hash_string(acquire(), algorithm, document), text);
    }
}

TEST(hash_string, compares_with_what_the_user_entered_whatever_the_case) {
    struct case_ {
        std::wstring entered;
        bool match;
    };
    std::wstring const computed = L"a9993e364706816aba3e25717850c26c9cd0d89d";
    // Only letter case may differ: one character short, one extra, one changed digit and the empty
    // string all fail, so the lengths must be equal.
    std::vector<case_> const cases = {
        {L"a9993e364706816aba3e25717850c26c9cd0d89d", true},
        {L"A9993E364706816ABA3E25717850C26C9CD0D89D", true},
        {L"A9993e364706816aBa3e25717850c26c9cd0d89D", true},
        {L"a9993e364706816aba3e25717850c26c9cd0d89", false},
        {L"a9993e364706816aba3e25717850c26c9cd0d89d0", false},
        {L"b9993e364706816aba3e25717850c26c9cd0d89d", false},
        {L"", false},
    };
    for (auto const& [entered, match] : cases) {
        EXPECT_EQ(hash_strings_match(computed, entered), match);
    }
    EXPECT_EQ(hash_comparison_text(true), L"The computed and the entered hashes match");
    EXPECT_EQ(hash_comparison_text(false), L"The computed and the entered hashes do not match");
}

} // namespace
} // namespace talvora::pki
