// Byte ranges as a hostile file may give them: each way of leaving bytes unsigned or
// pointing outside the file is refused, and only the range that covers the file but the
// /Contents string is sound.

#include "talvora/pdf/checking/byte_range_check.hpp"

#include <gtest/gtest.h>

namespace talvora::pdf::checking {
namespace {

// A file whose signature object holds /Contents <0a0b> and ends at %%EOF.
constexpr std::string_view head = "%PDF-1.7\n1 0 obj\n<</Contents";
// The hex string as it appears in the file; these 6 bytes are the gap a sound range leaves
// unsigned.
constexpr std::string_view gap = "<0a0b>";
constexpr std::string_view tail = "/ByteRange [0 0 0 0]>>\nendobj\n%%EOF\n";

// head is 28 bytes, gap 6 and tail 36, so the file is 70 bytes. The "[0 0 0 0]" inside the file is
// never checked, because the range comes from field_with's own dictionary.
std::string file_bytes() {
    return std::string{head} + std::string{gap} + std::string{tail};
}

// The dictionary is parsed on its own, not from the file, so the range and the contents can vary
// while the file bytes stay fixed.
signature_field field_with(std::string const& range, std::string const& contents = "<0a0b>") {
    std::string const dictionary = "<</Contents " + contents + "/ByteRange " + range + ">>";
    signature_field field;
    field.dictionary = object_parser{dictionary, 0}.value();
    // Byte 9 is where "1 0 obj" starts, right after "%PDF-1.7\n". The end, 70 - 7 = 63, lies just
    // after "endobj", before "\n%%EOF\n".
    field.object_begin = 9;
    field.object_end = file_bytes().size() - 7;
    return field;
}

struct range_case {
    char const* name;
    std::string range;
    wchar_t const* problem; // empty for a sound range
};

class byte_range : public ::testing::TestWithParam<range_case> {};

TEST_P(byte_range, is_sound_only_when_it_covers_all_but_the_contents) {
    std::string const bytes = file_bytes();
    memory_source const source{
        std::span{reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()}};
    auto const verdict = check_byte_range(source, field_with(GetParam().range));
    // A range is sound exactly when no problem text is expected.
    EXPECT_EQ(verdict.sound, std::wstring_view{GetParam().problem}.empty());
    EXPECT_EQ(verdict.problem, GetParam().problem);
    if (verdict.sound) {
        // For the sound range, 28 + 6 + 36 bytes cover the whole 70-byte file.
        EXPECT_EQ(verdict.covered_end, bytes.size());
        // The hex digits 0a0b decode to the two bytes 0x0a and 0x0b.
        EXPECT_EQ(verdict.contents, "\x0a\x0b");
    }
}

std::size_t const b1 = head.size();
std::size_t const b2 = b1 + gap.size();
std::size_t const rest = tail.size();

std::string range(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return "[" + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
           std::to_string(d) + "]";
}

INSTANTIATE_TEST_SUITE_P(
    hostile_files, byte_range,
    ::testing::Values(
        range_case{"sound", range(0, b1, b2, rest), L""},
        range_case{"three_numbers", "[0 " + std::to_string(b1) + " " + std::to_string(b2) + "]",
                   L"The /ByteRange is not four non-negative integers."},
        range_case{"negative", range(0, b1, b2, rest).replace(1, 1, "-1"),
                   L"The /ByteRange is not four non-negative integers."},
        range_case{"reference", "[0 1 0 R 2 3]",
                   L"The /ByteRange is not four non-negative integers."},
        range_case{"late_start", range(1, b1, b2, rest),
                   L"The first byte range does not start at the file's first byte."},
        range_case{"overlapping", range(0, b2, b1, rest),
                   L"The second byte range does not start after the first one."},
        range_case{"past_the_end", range(0, b1, b2, rest + 1),
                   L"The byte ranges reach beyond the end of the file."},
        range_case{"overflowing", range(0, b1, b2, std::uint64_t{1} << 62),
                   L"The byte ranges reach beyond the end of the file."},
        range_case{"gap_too_wide", range(0, b1 - 1, b2, rest),
                   L"The bytes between the byte ranges are not the signature's /Contents string."},
        range_case{"gap_too_narrow", range(0, b1, b2 - 1, rest + 1),
                   L"The bytes between the byte ranges are not the signature's /Contents string."},
        range_case{"short_of_the_marker", range(0, b1, b2, rest - 7),
                   L"The second byte range does not end at an end-of-file marker (%%EOF)."},
        range_case{"cut_inside_the_marker", range(0, b1, b2, rest - 3),
                   L"The second byte range does not end at an end-of-file marker (%%EOF)."}),
    [](auto const& each) { return std::string{each.param.name}; });

TEST(byte_range_contents, that_differ_from_the_gap_or_are_too_long_are_refused) {
    std::string const bytes = file_bytes();
    memory_source const source{
        std::span{reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()}};
    // The range is sound, but the contents <0a0c> differ from the bytes in the gap.
    auto const other = check_byte_range(source, field_with(range(0, b1, b2, rest), "<0a0c>"));
    EXPECT_FALSE(other.sound);
    // 2 * max_signature_size + 2 hex digits decode to max_signature_size + 1 bytes, one byte over
    // the limit.
    std::string const huge = "<" + std::string(2 * max_signature_size + 2, '0') + ">";
    auto const too_long = check_byte_range(source, field_with(range(0, b1, b2, rest), huge));
    EXPECT_EQ(too_long.problem, L"The signature is longer than signatures that are checked.");
}

} // namespace
} // namespace talvora::pdf::checking
