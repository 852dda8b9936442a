/*
 * Tests a framing that puts the first part's length in front of both parts as eight uppercase hex
 * digits, and the split that reverses it. A round trip checks the prefix, the total size and both
 * parts. Malformed prefixes raise "Error reading from file" with a code that separates bad syntax
 * from a length past the data. A sink form hands out the prefix and spans of the caller's buffers
 * instead of one joined buffer.
 */
#include "data/archive_test_support.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/error/error_codes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;

std::string as_text(std::span<std::uint8_t const> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(length_prefixed_pair, frames_the_first_part_with_its_length) {
    struct case_ {
        std::string first;
        std::string second;
        std::string framed_start;
    };
    // Worked example: 300 is 0x12C, so the prefix is "0000012C"; 0xABCDE shows that all eight
    // digits are used.
    std::vector<case_> const cases = {
        {"", "", "00000000"},
        {"", "hash", "00000000hash"},
        {"meta", "", "00000004meta"},
        {std::string(300, 'm'), "s", "0000012C" + std::string(300, 'm') + "s"},
        {std::string(0xABCDE, 'x'), "", "000ABCDE"},
    };
    for (auto const& [first, second, framed_start] : cases) {
        SCOPED_TRACE(first.size());
        std::string const framed = text_of(length_prefixed_pair(bytes_of(first), bytes_of(second)));
        EXPECT_TRUE(framed.starts_with(framed_start));
        // The frame adds exactly eight bytes, with no separator or terminator.
        EXPECT_EQ(framed.size(), 8 + first.size() + second.size());
        auto const parts = split_length_prefixed_pair(bytes_of(framed));
        EXPECT_EQ(as_text(parts.first), first);
        EXPECT_EQ(as_text(parts.second), second);
    }
}

TEST(length_prefixed_pair, splits_only_a_well_formed_prefix) {
    struct case_ {
        std::string framed;
        std::uint32_t code; // 0: accepted
    };
    // A prefix of 3 over "abcdef" splits it into "abc" and "def", and 6 leaves the second part
    // empty. Lengths past the data, even FFFFFFFF, give handle_eof rather than wrapping. Lowercase
    // hex, a non-hex digit, a leading space or plus sign, and fewer than eight characters all give
    // invalid_data.
    std::vector<case_> const cases = {
        {"00000003abcdef", 0},
        {"00000006abcdef", 0},
        {"0000000Aabcdefghij", 0},
        {"00000007abcdef", error_code::handle_eof},
        {"FFFFFFFFabc", error_code::handle_eof},
        {"0000000aabcdefghij", error_code::invalid_data},
        {"0000000Gabc", error_code::invalid_data},
        {" 0000003abc", error_code::invalid_data},
        {"+0000003abc", error_code::invalid_data},
        {"0000003", error_code::invalid_data},
        {"", error_code::invalid_data},
    };
    for (auto const& [framed, code] : cases) {
        SCOPED_TRACE(framed);
        if (code == 0) {
            EXPECT_NO_THROW(split_length_prefixed_pair(bytes_of(framed)));
            continue;
        }
        auto const error = raised_by([&] { split_length_prefixed_pair(bytes_of(framed)); });
        EXPECT_EQ(error.code(), code);
        // Both kinds of failure share one message and differ only by code.
        EXPECT_EQ(error.message(), L"Error reading from file");
    }
}

TEST(length_prefixed_pair, hands_its_pieces_to_a_sink_without_copying) {
    std::string const first = "meta";
    std::string const second = "value";
    std::vector<std::span<std::uint8_t const>> pieces;
    std::string prefix;
    write_length_prefixed_pair(
        [&](auto piece) {
            // Keeps only the first piece as the prefix text.
            prefix = prefix.empty() ? as_text(piece) : prefix;
            pieces.push_back(piece);
        },
        bytes_of(first), bytes_of(second));
    // There are three pieces: the prefix, then the two parts.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(prefix, "00000004");
    // Pointer equality shows the parts are handed over as views of the caller's bytes, not as
    // copies.
    EXPECT_EQ(pieces[1].data(), bytes_of(first).data());
    EXPECT_EQ(pieces[2].data(), bytes_of(second).data());
}

} // namespace
} // namespace talvora::data
