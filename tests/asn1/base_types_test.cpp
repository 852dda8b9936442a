// The DER core and the base types: identifier and length octets, each base type's rules, and
// the inputs each must refuse. One table per type, one row per rule.

#include "der_octets.hpp"
#include "talvora/asn1/base_types/any_element.hpp"
#include "talvora/asn1/base_types/bit_string.hpp"
#include "talvora/asn1/base_types/boolean.hpp"
#include "talvora/asn1/base_types/integer.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/base_types/octet_string.hpp"
#include "talvora/asn1/base_types/string_utils.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/element_reader.hpp"
#include "talvora/error/error_codes.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using testing::broken_rule;
using testing::bytes;
using testing::decode_octets;
using testing::hex;

// The INTEGER header promises one content octet, but the input ends after the header, so the
// decode fails. The error must carry the catalogue text and the invalid_data code.
TEST(decoding_error, is_invalid_data_with_its_catalogue_text) {
    memory_source source{testing::buffer(hex("02 01"))};
    try {
        decode<integer>(source);
        FAIL() << "decoded past the end of the input";
    } catch (decoding_error const& error) {
        EXPECT_EQ(error.message(), L"Error decoding ASN1 data");
        EXPECT_EQ(error.code(), error_code::invalid_data);
    }
}

// In the first octet, the top two bits give the class, the next bit the constructed form and the
// low five bits the number. A value of 31 there means the number follows in base-128 groups, each
// with its high bit set except the last. So DF 82 80 01 is private and primitive, with number 2 ×
// 16384 + 0 × 128 + 1 = 32769. As the rows show, the last field holds the single identifier octet
// for low numbers and 0 for the long form.
TEST(identifier_octets, decode_class_number_and_form) {
    struct row {
        std::string_view octets;
        identifier expected;
    };
    for (auto const& [octets, expected] : {
             row{"02", {tag_class::universal, 2, false, 0x02}},
             row{"30", {tag_class::universal, 16, true, 0x30}},
             row{"A0", {tag_class::context_specific, 0, true, 0xA0}},
             row{"81", {tag_class::context_specific, 1, false, 0x81}},
             row{"61", {tag_class::application, 1, true, 0x61}},
             row{"DE", {tag_class::private_use, 30, false, 0xDE}},
             row{"1F 81 00", {tag_class::universal, 128, false, 0}},
             row{"BF 1F", {tag_class::context_specific, 31, true, 0}},
             row{"DF 82 80 01", {tag_class::private_use, 32769, false, 0}},
         }) {
        SCOPED_TRACE(octets);
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(read_identifier(source), expected) << octets;
        // The source must be at its end, so no octet of the identifier is left unread.
        EXPECT_TRUE(source.at_end()) << octets;
    }
    // These are refused: no octet at all, a long-form start with no group, and a group whose
    // continuation bit promises more that never comes.
    for (auto const octets : {"", "1F", "1F 81"}) {
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(broken_rule([&] { read_identifier(source); }), decoding_rule::input_ended)
            << octets;
    }
}

// Below 0x80 the octet is the length itself. 0x80 plus N means N big-endian length octets follow,
// and 0x80 alone is the indefinite form, read as no length. Non-minimal forms such as 81 05 or 84
// 00 00 00 05 are accepted as their value.
TEST(length_octets, decode_short_long_and_indefinite_forms) {
    struct row {
        std::string_view octets;
        content_length expected;
    };
    for (auto const& [octets, expected] : {
             row{"05", 5u},
             row{"81 05", 5u},
             row{"7F", 127u},
             row{"81 80", 128u},
             row{"82 01 00", 256u},
             row{"84 00 00 00 05", 5u},
             row{"84 FF FF FF FF", 0xFFFFFFFFu},
             row{"80", std::nullopt},
         }) {
        SCOPED_TRACE(octets);
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(read_length(source), expected) << octets;
        EXPECT_TRUE(source.at_end()) << octets;
    }
    struct refused {
        std::string_view octets;
        decoding_rule rule;
    };
    // Five length octets are refused even when their value is small, and so is 0xFF, which
    // announces 127. A length that is cut short or missing gives input_ended instead.
    for (auto const& [octets, rule] : {
             refused{"85 00 00 00 00 05", decoding_rule::long_length},
             refused{"FF", decoding_rule::long_length},
             refused{"82 01", decoding_rule::input_ended},
             refused{"", decoding_rule::input_ended},
         }) {
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(broken_rule([&] { read_length(source); }), rule) << octets;
    }
}

// Contents are big-endian two's complement. FF 7F is 0xFF7F, which is −129 as a 16-bit value, and
// a leading 00 keeps 128 positive. Empty contents read as 0, and redundant leading octets are
// accepted.
TEST(integer, decodes_twos_complement_into_32_bits) {
    struct row {
        std::string_view octets;
        std::int32_t expected;
    };
    for (auto const& [octets, expected] : {
             row{"02 02 00 80", 128},
             row{"02 02 FF 7F", -129},
             row{"02 01 80", -128},
             row{"02 01 7F", 127},
             row{"02 00", 0},
             row{"02 04 7F FF FF FF", std::numeric_limits<std::int32_t>::max()},
             row{"02 04 80 00 00 00", std::numeric_limits<std::int32_t>::min()},
             row{"02 03 00 00 01", 1},
             // Five or more octets keep the low 32 bits.
             row{"02 05 01 00 00 00 2A", 42},
             row{"02 05 00 FF FF FF FF", -1},
             row{"02 81 01 05", 5},
         }) {
        SCOPED_TRACE(octets);
        EXPECT_EQ(decode_octets<integer>(hex(octets)), expected) << octets;
    }
}

// integer_octets keeps the contents exactly as given, whatever their sign, length or leading
// octets. This includes no octets at all and nine octets that would not fit 32 bits.
TEST(integer_octets, keeps_the_contents_unchanged) {
    for (auto const octets : {"00 80", "FF 7F", "00 00 01", "", "80 01 02 03 04 05 06 07 08"}) {
        auto const contents = hex(octets);
        EXPECT_EQ(decode_octets<integer_octets>(testing::tlv(0x02, contents)),
                  testing::buffer(contents))
            << octets;
    }
}

// Any nonzero content octet reads as true, not only FF.
TEST(boolean, one_octet_any_nonzero_is_true) {
    struct row {
        std::string_view octets;
        bool expected;
    };
    for (auto const& [octets, expected] : {
             row{"01 01 01", true},
             row{"01 01 FF", true},
             row{"01 01 7E", true},
             row{"01 01 00", false},
         }) {
        SCOPED_TRACE(octets);
        EXPECT_EQ(decode_octets<boolean>(hex(octets)), expected) << octets;
    }
}

TEST(bit_string, numbers_bits_from_the_first_octets_high_bit) {
    // Builds the expected value: count bits, all clear except the listed positions.
    auto const bits = [](std::size_t count, std::initializer_list<std::size_t> set) {
        bit_string value;
        value.bits.assign(count, false);
        for (auto const bit : set) {
            value.bits[bit] = true;
        }
        return value;
    };
    struct row {
        std::string_view octets;
        bit_string expected;
        std::uint32_t named_bits; // bit k of the value in bit k
        std::uint32_t number;     // the bits as a number, bit 0 most significant
    };
    // The first content octet counts the unused bits at the end of the last octet. In 03 03 01 00
    // 02 the two data octets hold 16 bits less 1, so 15, and 0x02 sits at position 8 + 6 = 14.
    // That gives named_bits 1 << 14 = 0x4000, and as a number with bit 0 most significant only the
    // last bit is set, so 1. In the 36-bit row, 0x80 sets bit 0 and F0 sets bits 32 to 35: the
    // first 32 bits give 0x1 and the last 32 give 0xF.
    for (auto const& [octets, expected, named_bits, number] : {
             row{"03 02 07 80", bits(1, {0}), 0x1, 1},
             row{"03 03 01 00 02", bits(15, {14}), 0x4000, 1},
             row{"03 05 06 00 00 00 40", bits(26, {25}), 0x2000000, 1},
             row{"03 02 00 A5", bits(8, {0, 2, 5, 7}), 0xA5, 0xA5},
             // Unused bits are dropped, whatever they hold.
             row{"03 02 04 FF", bits(4, {0, 1, 2, 3}), 0xF, 0xF},
             row{"03 01 00", bits(0, {}), 0, 0},
             // Beyond 32 bits: the first 32 are named, the last 32 make the number.
             row{"03 06 04 80 00 00 00 F0", bits(36, {0, 32, 33, 34, 35}), 0x1, 0xF},
         }) {
        SCOPED_TRACE(octets);
        auto const value = decode_octets<bit_string>(hex(octets));
        EXPECT_EQ(value, expected) << octets;
        EXPECT_EQ(value.named_bits(), named_bits) << octets;
        EXPECT_EQ(value.number(), number) << octets;
        // The same contents, their identifier and length read elsewhere.
        auto const contents = hex(octets);
        // contents.begin() + 2 skips the tag and the one-octet length. The same value must come
        // out whether the decoder reads the header or is handed the identifier.
        EXPECT_EQ(decode_contents_from_memory<bit_string>(
                      0x03, testing::buffer(bytes(contents.begin() + 2, contents.end()))),
                  expected)
            << octets;
    }
    auto const value = decode_octets<bit_string>(hex("03 03 01 00 02"));
    // test(k) reads bit k of the value; an index past the 15 bits gives false rather than an
    // error.
    EXPECT_TRUE(value.test(14));
    EXPECT_FALSE(value.test(13));
    EXPECT_FALSE(value.test(200));
}

TEST(octet_string, takes_the_contents) {
    for (auto const octets : {"", "00", "01 02 03", "FF FF 00 00 FF"}) {
        auto const contents = hex(octets);
        EXPECT_EQ(decode_octets<octet_string>(testing::tlv(0x04, contents)),
                  testing::buffer(contents))
            << octets;
    }
    // A length above 65535 needs at least three octets after the long-form marker, so this row
    // checks longer lengths and large contents coming through whole.
    bytes const large(70000, 0xAB);
    EXPECT_EQ(decode_octets<octet_string>(testing::tlv(0x04, large)), testing::buffer(large));
}

TEST(object_identifier, decodes_arcs_in_base_128) {
    struct row {
        std::string_view octets;
        std::string_view expected;
    };
    // The first subidentifier holds two arcs as 40 × first + second, with first set to 2 from 80
    // up: 0x27 = 39 gives 0.39, 0x4F = 79 gives 1.39 and 0x50 = 80 gives 2.0. Groups are base 128
    // with the high bit marking continuation, so 88 37 is 8 × 128 + 55 = 1079, which is 2.999.
    for (auto const& [octets, expected] : {
             row{"06 03 2B 06 01", "1.3.6.1"},
             row{"06 09 60 86 48 01 65 03 04 02 01", "2.16.840.1.101.3.4.2.1"},
             row{"06 05 2B 0E 03 02 1A", "1.3.14.3.2.26"},
             row{"06 06 2A 86 48 86 F7 0D", "1.2.840.113549"},
             row{"06 01 00", "0.0"},
             row{"06 01 27", "0.39"},
             row{"06 01 4F", "1.39"},
             row{"06 01 50", "2.0"},
             // A first subidentifier of more than one octet: 2.999.
             row{"06 02 88 37", "2.999"},
             row{"06 04 88 37 81 00", "2.999.128"},
             row{"06 05 90 80 80 80 4F", "2.4294967295"},
             row{"06 00", ""},
             // Non-minimal groups are read as their value.
             row{"06 03 2B 80 05", "1.3.5"},
             // Subidentifiers beyond 32 bits keep their low 32 bits.
             row{"06 06 2A 90 80 80 80 01", "1.2.1"},
         }) {
        SCOPED_TRACE(octets);
        // The first subidentifier is read wide enough that 90 80 80 80 4F, which is 2^32 + 79,
        // gives 2.4294967295. Later subidentifiers keep only their low 32 bits, so 2^32 + 1 gives
        // 1 in the last row.
        EXPECT_EQ(decode_octets<object_identifier>(hex(octets)).to_string(), expected) << octets;
        // The same contents, their identifier and length read elsewhere.
        auto const contents = hex(octets);
        EXPECT_EQ(decode_contents_from_memory<object_identifier>(
                      0x06, testing::buffer(bytes(contents.begin() + 2, contents.end())))
                      .to_string(),
                  expected)
            << octets;
    }
}

TEST(character_strings, decode_to_wide_strings) {
    using decoder = std::function<std::wstring(bytes const&)>;
    struct row {
        std::string_view type;
        decoder decode;
        std::string_view octets;
        std::wstring expected;
    };
    // The T argument only carries the type. Wrapping each decoder in std::function lets rows of
    // different string types share one table.
    auto const as = []<class T>(T) -> decoder {
        return [](bytes const& octets) { return decode_octets<T>(octets); };
    };
    decoder const utf8 = as(utf8_string{});
    decoder const printable = as(printable_string{});
    decoder const ia5 = as(ia5_string{});
    decoder const time = as(generalized_time{});
    decoder const directory = as(directory_string{});
    // The tags are UTF8String 0C, PrintableString 13, IA5String 16, GeneralizedTime 18,
    // TeletexString 14, BMPString 1E and UniversalString 1C. DirectoryString accepts several of
    // them. The TeletexString row reads E9 as é, BMPString is two-octet big-endian with D8 3D DC
    // C4 joined as a surrogate pair, and UniversalString is four-octet big-endian. The embedded
    // NUL row builds its expected string with an explicit length so the NUL is kept.
    for (auto const& [type, decode, octets, expected] : {
             row{"UTF8String", utf8, "0C 00", L""},
             row{"UTF8String", utf8, "0C 02 C3 A9", L"\u00E9"},
             row{"UTF8String", utf8, "0C 04 F0 9F 93 84", L"\U0001F4C4"},
             row{"UTF8String", utf8, "0C 03 61 00 62", std::wstring{L"a\0b", 3}},
             row{"PrintableString", printable, "13 02 43 5A", L"CZ"},
             row{"IA5String", ia5, "16 05 61 40 62 2E 63", L"a@b.c"},
             row{"GeneralizedTime", time, "18 0F 32 30 30 39 30 33 31 35 31 30 33 30 30 30 5A",
                 L"20090315103000Z"},
             row{"DirectoryString", directory, "13 02 43 5A", L"CZ"},
             row{"DirectoryString", directory, "0C 02 C3 A9", L"\u00E9"},
             row{"DirectoryString", directory, "16 01 61", L"a"},
             row{"DirectoryString", directory, "14 02 E9 41", L"\u00E9A"},
             row{"DirectoryString", directory, "1E 04 00 E9 00 41", L"\u00E9A"},
             row{"DirectoryString", directory, "1E 04 D8 3D DC C4", L"\U0001F4C4"},
             row{"DirectoryString", directory, "1C 04 00 01 F4 C4", L"\U0001F4C4"},
         }) {
        SCOPED_TRACE(octets);
        EXPECT_EQ(decode(hex(octets)), expected) << type << " " << octets;
    }
}

TEST(character_strings, invalid_text_raises_the_conversion_error) {
    for (auto const octets :
         {"0C 01 FF", "0C 02 C3 28", "13 01 80", "1E 01 00", "1E 02 D8 00", "1C 04 00 11 00 00"}) {
        try {
            decode_octets<directory_string>(hex(octets));
            ADD_FAILURE() << "accepted " << octets;
        } catch (decoding_error const&) {
            ADD_FAILURE() << "reported as malformed ASN.1: " << octets;
        } catch (winapi_error const& error) {
            EXPECT_EQ(error.message(), L"Error converting UTF-8 string") << octets;
            EXPECT_EQ(error.code(), error_code::no_unicode_translation) << octets;
        }
    }
}

TEST(any_element, keeps_identifier_and_contents) {
    struct row {
        std::string_view octets;
        any_element expected;
    };
    // Class, number and form are kept together with the raw contents. For the indefinite form the
    // outer end-of-contents is consumed, as at_end checks, but it is not kept. A nested indefinite
    // element keeps its own end-of-contents inside the contents, as the A1 80 row shows.
    for (auto const& [octets, expected] : {
             row{"05 00", {tag_class::universal, 5, false, {}}},
             row{"A3 03 02 01 07", {tag_class::context_specific, 3, true, {0x02, 0x01, 0x07}}},
             row{"9F 81 00 01 AA", {tag_class::context_specific, 128, false, {0xAA}}},
             // Indefinite length: the contents up to, not including, the end-of-contents.
             row{"30 80 02 01 00 00 00", {tag_class::universal, 16, true, {0x02, 0x01, 0x00}}},
             row{"A1 80 30 80 04 01 00 00 00 00 00",
                 {tag_class::context_specific,
                  1,
                  true,
                  {0x30, 0x80, 0x04, 0x01, 0x00, 0x00, 0x00}}},
         }) {
        SCOPED_TRACE(octets);
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(decode<any_element>(source), expected) << octets;
        EXPECT_TRUE(source.at_end()) << octets;
    }
}

// Every malformed element each base type must refuse, with the rule it breaks.
TEST(base_types, refuse_malformed_elements) {
    using decoder = std::function<void(bytes const&)>;
    // The results of these decoders are dropped, so any type fits one table; only what they throw
    // is judged.
    auto const as = []<class T>(T) -> decoder {
        return [](bytes const& octets) { decode_octets<T>(octets); };
    };
    // This hands the decoder an identifier and the contents directly. With the constructed bit
    // set, as in 0x23, the contents rule constructed_primitive is reached, whereas as() refuses
    // the same identifier earlier as unexpected_element.
    auto const contents_as = []<class T>(T, std::uint8_t identifier) -> decoder {
        return [identifier](bytes const& octets) {
            decode_contents_from_memory<T>(identifier, testing::buffer(octets));
        };
    };
    struct row {
        std::string_view name;
        decoder decode;
        std::string_view octets;
        decoding_rule rule;
    };
    using enum decoding_rule;
    // input_ended applies when octets run out while an identifier, a length or a subidentifier is
    // being read, or when an indefinite element has no end-of-contents. exceeds_enclosing applies
    // when a definite length runs past the input, as with 02 02 01. The nested rows show these
    // rules also hold inside indefinite-length contents.
    for (auto const& [name, decode, octets, rule] : {
             row{"empty input", as(integer{}), "", input_ended},
             row{"contents cut short", as(integer{}), "02 02 01", exceeds_enclosing},
             row{"length octets cut short", as(integer{}), "02 82 01", input_ended},
             row{"five length octets", as(integer{}), "02 85 00 00 00 00 01 07", long_length},
             row{"indefinite primitive", as(integer{}), "02 80 01 00 00", indefinite_primitive},
             row{"wrong type", as(integer{}), "04 01 00", unexpected_element},
             row{"BOOLEAN of two octets", as(boolean{}), "01 02 01 01", boolean_length},
             row{"BOOLEAN of no octet", as(boolean{}), "01 00", boolean_length},
             row{"BOOLEAN of indefinite length", as(boolean{}), "01 80 01 00 00",
                 indefinite_primitive},
             // A constructed identifier is not the type's: nothing else is tried.
             row{"BIT STRING constructed", as(bit_string{}), "23 04 03 02 07 80",
                 unexpected_element},
             row{"BIT STRING contents read as constructed", contents_as(bit_string{}, 0x23),
                 "03 02 07 80", constructed_primitive},
             row{"BIT STRING of indefinite length", as(bit_string{}), "03 80 00 00",
                 indefinite_primitive},
             row{"BIT STRING without the unused-bits octet", as(bit_string{}), "03 00",
                 missing_unused_bits},
             row{"BIT STRING with unused bits but no data", as(bit_string{}), "03 01 03",
                 unused_bits_without_data},
             row{"BIT STRING with more than 7 unused bits", as(bit_string{}), "03 02 08 00",
                 unused_bits_count},
             row{"OCTET STRING constructed", as(octet_string{}), "24 80 04 01 01 00 00",
                 unexpected_element},
             row{"OCTET STRING of indefinite length", as(octet_string{}), "04 80 01 00 00",
                 indefinite_primitive},
             row{"OCTET STRING contents read as constructed", contents_as(octet_string{}, 0x24),
                 "04 01 01", constructed_primitive},
             row{"OBJECT IDENTIFIER with its last arc open", as(object_identifier{}), "06 02 2B 86",
                 input_ended},
             row{"OBJECT IDENTIFIER contents with the last arc open",
                 contents_as(object_identifier{}, 0x06), "2B 86", input_ended},
             row{"OBJECT IDENTIFIER constructed", as(object_identifier{}), "26 03 06 01 2B",
                 unexpected_element},
             row{"OBJECT IDENTIFIER contents read as constructed",
                 contents_as(object_identifier{}, 0x26), "2B", constructed_primitive},
             row{"OBJECT IDENTIFIER of indefinite length", as(object_identifier{}),
                 "06 80 2B 00 00", indefinite_primitive},
             row{"UTF8String constructed", as(utf8_string{}), "2C 04 0C 02 C3 A9",
                 unexpected_element},
             row{"PrintableString as UTF8String", as(utf8_string{}), "13 01 41",
                 unexpected_element},
             row{"primitive any element of indefinite length", as(any_element{}), "05 80 00 00",
                 indefinite_primitive},
             row{"indefinite length without end", as(any_element{}), "30 80 02 01 00", input_ended},
             row{"end-of-contents with a length", as(any_element{}), "30 80 00 01",
                 end_of_contents},
             row{"nested end-of-contents with a length", as(any_element{}),
                 "30 80 30 80 00 01 00 00", end_of_contents},
             row{"nested primitive of indefinite length", as(any_element{}), "30 80 04 80 00 00",
                 indefinite_primitive},
             row{"nested five length octets", as(any_element{}), "30 80 04 85 00 00 00 00 01",
                 long_length},
         }) {
        // The octets are built before broken_rule is entered, so the rule reported comes from the
        // decoder alone.
        auto const octets_read = hex(octets);
        EXPECT_EQ(broken_rule([&] { decode(octets_read); }), rule) << name << ": " << octets;
    }
}

} // namespace
} // namespace talvora::asn1
