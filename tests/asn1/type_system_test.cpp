// The composite templates: SEQUENCE members and the lookahead, SEQUENCE OF and SET OF, CHOICE,
// tagging, indefinite lengths, the limits, and the sources a decode can read from.

#include "der_octets.hpp"
#include "talvora/asn1/base_types/any_element.hpp"
#include "talvora/asn1/base_types/boolean.hpp"
#include "talvora/asn1/base_types/integer.hpp"
#include "talvora/asn1/base_types/octet_string.hpp"
#include "talvora/asn1/base_types/string_utils.hpp"
#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/error/error_codes.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <variant>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using testing::broken_rule;
using testing::bytes;
using testing::cat;
using testing::decode_octets;
using testing::hex;

// Probe ::= SEQUENCE {
//      first    INTEGER,
//      a        INTEGER              OPTIONAL,
//      b        [0] IMPLICIT INTEGER OPTIONAL,
//      c        [1] EXPLICIT UTF8String OPTIONAL,
//      flag     BOOLEAN              DEFAULT FALSE,
//      last     OCTET STRING         OPTIONAL }
struct probe {
    // The only required member. Every other member stays absent unless its tag appears in the
    // lookahead.
    std::int32_t first = 0;
    std::optional<std::int32_t> a;
    std::optional<std::int32_t> b;
    std::optional<std::wstring> c;
    // DEFAULT FALSE is a plain bool, so an absent flag and a written FALSE decode alike.
    bool flag = false;
    std::optional<octet_buffer> last;

    // Defaulted equality compares all six members, so each expectation fixes every member.
    friend bool operator==(probe const&, probe const&) = default;
};

using probe_syntax =
    sequence<probe, required<&probe::first, integer>, optional_member<&probe::a, integer>,
             optional_member<&probe::b, implicit_tag<0, integer>>,
             optional_member<&probe::c, explicit_tag<1, utf8_string>>,
             default_member<&probe::flag, boolean, false>,
             optional_member<&probe::last, octet_string>>;

// The hook gtest calls to print a probe in failure messages; c is shown only by its length and
// last as hex.
void PrintTo(probe const& value, std::ostream* out) {
    *out << "{first " << value.first;
    if (value.a) {
        *out << ", a " << *value.a;
    }
    if (value.b) {
        *out << ", b " << *value.b;
    }
    if (value.c) {
        *out << ", c (" << value.c->size() << " characters)";
    }
    *out << ", flag " << value.flag;
    if (value.last) {
        *out << ", last " << testing::to_hex(value.last->span());
    }
    *out << "}";
}

probe with(auto&& change) {
    // Matches the decode of 30 03 02 01 05: first is 5 and everything else is absent. Each row
    // sets only what differs.
    probe value{5, {}, {}, {}, false, {}};
    change(value);
    return value;
}

TEST(sequence, decodes_members_by_the_lookahead) {
    struct row {
        std::string_view name;
        std::string_view octets;
        probe expected;
    };
    for (auto const& [name, octets, expected] : {
             // The lookahead matches each element by tag. 81 is primitive, so it is not the
             // EXPLICIT [1] and is skipped like A5 or members beyond `last`. Unclaimed indefinite
             // elements are skipped through their own end-of-contents.
             row{"only the required member", "30 03 02 01 05", with([](probe&) {})},
             row{"all members", "30 14 02 01 05 02 01 01 80 01 02 A1 03 0C 01 78 01 01 FF 04 01 AB",
                 with([](probe& p) {
                     p.a = 1, p.b = 2, p.c = L"x", p.flag = true;
                     p.last = octet_buffer{0xAB};
                 })},
             row{"the third of three optional members", "30 09 02 01 05 A1 04 0C 02 C3 A9",
                 with([](probe& p) { p.c = L"\u00E9"; })},
             row{"an absent default before a present member", "30 06 02 01 05 04 01 AB",
                 with([](probe& p) { p.last = octet_buffer{0xAB}; })},
             row{"a present default", "30 06 02 01 05 01 01 01",
                 with([](probe& p) { p.flag = true; })},
             row{"[1] primitive is not the explicit member", "30 07 02 01 05 81 02 C3 A9",
                 with([](probe&) {})},
             row{"an element no member claims is skipped", "30 08 02 01 05 A5 03 02 01 00",
                 with([](probe&) {})},
             row{"undeclared members after the last are skipped",
                 "30 0B 02 01 05 04 01 AB 30 03 02 01 00",
                 with([](probe& p) { p.last = octet_buffer{0xAB}; })},
             row{"indefinite length", "30 80 02 01 05 04 01 AB 00 00",
                 with([](probe& p) { p.last = octet_buffer{0xAB}; })},
             row{"zero content octets inside an indefinite length",
                 "30 80 02 01 00 04 02 00 00 00 00", with([](probe& p) {
                     p.first = 0;
                     p.last = octet_buffer{0x00, 0x00};
                 })},
             row{"an unclaimed indefinite element is skipped",
                 "30 80 02 01 05 A7 80 30 80 02 01 00 00 00 00 00 00 00", with([](probe&) {})},
         }) {
        SCOPED_TRACE(name);
        memory_source source{testing::buffer(hex(octets))};
        EXPECT_EQ(decode<probe_syntax>(source), expected) << name;
        // Every row must consume its input completely, including end-of-contents octets, with
        // nothing left over.
        EXPECT_TRUE(source.at_end()) << name;
    }
}

TEST(sequence, reads_nothing_past_its_end) {
    memory_source source{testing::buffer(hex("30 03 02 01 05 FF FF"))};
    EXPECT_EQ(decode<probe_syntax>(source), with([](probe&) {}));
    // The SEQUENCE is 5 octets long, so the trailing FF FF stay unread.
    EXPECT_EQ(source.position(), 5u);

    // After an indefinite length exactly its end-of-contents octets are consumed.
    memory_source two{testing::buffer(hex("30 80 02 01 05 00 00 30 03 02 01 06"))};
    EXPECT_EQ(decode<probe_syntax>(two).first, 5);
    // The second decode starts right after the first SEQUENCE's 00 00, so it meets 30 03 and reads
    // 6.
    EXPECT_EQ(decode<probe_syntax>(two).first, 6);
    EXPECT_TRUE(two.at_end());
}

TEST(sequence, refuses_what_its_members_do_not_allow) {
    struct row {
        std::string_view name;
        std::string_view octets;
        decoding_rule rule;
    };
    using enum decoding_rule;
    for (auto const& [name, octets, rule] : {
             // An empty SEQUENCE lacks `first`. 00 01 is an end-of-contents tag with a nonzero
             // length. 85 80 is a primitive element with an indefinite length, which is refused
             // even though nothing claims it.
             row{"required member missing", "30 00", input_ended},
             row{"required member of another type", "30 03 04 01 00", unexpected_element},
             row{"not a SEQUENCE", "31 03 02 01 05", unexpected_element},
             row{"explicit wrapper without an inner element", "30 05 02 01 05 A1 00", input_ended},
             row{"explicit wrapper around another type", "30 08 02 01 05 A1 03 13 01 78",
                 unexpected_element},
             row{"member longer than the SEQUENCE", "30 03 02 05 05", exceeds_enclosing},
             row{"member cut short", "30 04 02 01 05 01", input_ended},
             row{"SEQUENCE longer than the input", "30 05 02 01 05", exceeds_enclosing},
             row{"indefinite length without end-of-contents", "30 80 02 01 05", input_ended},
             row{"end-of-contents with a nonzero length", "30 80 02 01 05 00 01", end_of_contents},
             row{"half an end-of-contents", "30 80 02 01 05 00", input_ended},
             row{"unclaimed primitive element of indefinite length", "30 05 02 01 05 85 80",
                 indefinite_primitive},
         }) {
        EXPECT_EQ(broken_rule([&] { decode_octets<probe_syntax>(hex(octets)); }), rule) << name;
    }
}

// Tagged ::= SEQUENCE { value [0] EXPLICIT INTEGER }
struct tagged {
    std::int32_t value = 0;
    friend bool operator==(tagged const&, tagged const&) = default;
};
using tagged_syntax = sequence<tagged, required<&tagged::value, explicit_tag<0, integer>>>;

TEST(explicit_tag, matches_only_its_constructed_context_tag) {
    // A0 is context-specific, constructed, number 0. Each failing row changes one of these: 80 is
    // primitive, A1 is number 1 and 60 is APPLICATION class.
    EXPECT_EQ(decode_octets<tagged_syntax>(hex("30 05 A0 03 02 01 07")).value, 7);
    for (auto const& [name, octets] : {
             std::pair{"[0] primitive", "30 05 80 03 02 01 07"},
             std::pair{"[1] constructed", "30 05 A1 03 02 01 07"},
             std::pair{"[APPLICATION 0] constructed", "30 05 60 03 02 01 07"},
         }) {
        EXPECT_EQ(broken_rule([&] { decode_octets<tagged_syntax>(hex(octets)); }),
                  decoding_rule::unexpected_element)
            << name;
    }
}

TEST(list_of, takes_elements_of_its_type_only) {
    using strings = sequence_of<utf8_string>;
    EXPECT_EQ(decode_octets<strings>(hex("30 00")), std::vector<std::wstring>{});
    EXPECT_EQ(decode_octets<strings>(hex("30 06 0C 01 61 0C 01 62")),
              (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(decode_octets<strings>(hex("30 80 0C 01 61 00 00")),
              (std::vector<std::wstring>{L"a"}));
    // A PrintableString (13) among UTF8Strings, and a SET (31) where SEQUENCE OF expects a
    // SEQUENCE.
    for (auto const octets : {"30 06 0C 01 61 13 01 62", "31 03 0C 01 61"}) {
        EXPECT_EQ(broken_rule([&] { decode_octets<strings>(hex(octets)); }),
                  decoding_rule::unexpected_element)
            << octets;
    }

    // SET OF keeps the order read, sorted or not.
    EXPECT_EQ(decode_octets<set_of<integer>>(hex("31 06 02 01 09 02 01 03")),
              (std::vector<std::int32_t>{9, 3}));
}

TEST(choice, takes_the_first_alternative_that_matches) {
    using number_or_text = choice<integer, utf8_string, any_element>;
    struct row {
        std::string_view octets;
        std::size_t index;
    };
    for (auto const& [octets, index] : {
             row{"02 01 07", 0},
             row{"0C 01 61", 1},
             row{"04 01 61", 2},
         }) {
        SCOPED_TRACE(octets);
        EXPECT_EQ(decode_octets<number_or_text>(hex(octets)).index(), index) << octets;
    }
    EXPECT_EQ(std::get<0>(decode_octets<number_or_text>(hex("02 01 07"))), 7);
    EXPECT_EQ(std::get<1>(decode_octets<number_or_text>(hex("0C 01 61"))), L"a");

    // Inside an explicit wrapper an element that matches no alternative is an error.
    using wrapped = explicit_tag<0, choice<integer, utf8_string>>;
    // Without an any_element fallback, the BOOLEAN below matches neither alternative.
    EXPECT_EQ(decode_octets<wrapped>(hex("A0 03 0C 01 61")).index(), 1u);
    EXPECT_EQ(broken_rule([] { decode_octets<wrapped>(hex("A0 03 01 01 FF")); }),
              decoding_rule::unexpected_element);
}

// A probe followed by an unclaimed element nested `levels` deep in indefinite lengths.
bytes nested_indefinite(int levels) {
    // With levels = 2 this gives 30 80 02 01 05 30 80 30 80 02 01 00 followed by three 00 00
    // pairs: one pair per nested level, and the last pair closes the probe.
    bytes octets = hex("30 80 02 01 05");
    for (int i = 0; i < levels; ++i) {
        octets.insert(octets.end(), {0x30, 0x80});
    }
    octets.insert(octets.end(), {0x02, 0x01, 0x00});
    for (int i = 0; i <= levels; ++i) {
        octets.insert(octets.end(), {0x00, 0x00});
    }
    return octets;
}

TEST(decoding_limits, bound_nesting_and_element_size) {
    // Nesting of elements that are skipped, not decoded.
    EXPECT_NO_THROW(decode_octets<probe_syntax>(nested_indefinite(20)));
    for (int const levels : {40, 100000}) {
        EXPECT_EQ(broken_rule([&] { decode_octets<probe_syntax>(nested_indefinite(levels)); }),
                  decoding_rule::too_deep)
            << levels;
    }
    EXPECT_NO_THROW(decode_octets<probe_syntax>(nested_indefinite(40), {.max_nesting_depth = 64}));
    // Nesting of elements that are decoded: the SEQUENCE's contents, then the INTEGER's.
    EXPECT_NO_THROW(decode_octets<probe_syntax>(hex("30 03 02 01 05"), {.max_nesting_depth = 2}));
    EXPECT_EQ(broken_rule([] {
                  decode_octets<probe_syntax>(hex("30 03 02 01 05"), {.max_nesting_depth = 1});
              }),
              decoding_rule::too_deep);

    // One element's size, definite or counted as it is read.
    auto const large = testing::tlv(0x04, bytes(5000, 0xAB));
    // The 5000 contents octets pass the default limit but not a limit of 4096.
    EXPECT_NO_THROW(decode_octets<octet_string>(large));
    EXPECT_EQ(broken_rule([&] { decode_octets<octet_string>(large, {.max_element_size = 4096}); }),
              decoding_rule::too_large);
    auto const large_indefinite = cat({hex("30 80"), large, hex("00 00")});
    // With an indefinite length there is no declared size, so the octets inside are counted as
    // they are read and the same limit applies.
    EXPECT_NO_THROW(decode_octets<any_element>(large_indefinite));
    EXPECT_EQ(broken_rule([&] {
                  decode_octets<any_element>(large_indefinite, {.max_element_size = 4096});
              }),
              decoding_rule::too_large);
}

long peak_resident_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, in kilobytes on Linux, and it never decreases.
    return usage.ru_maxrss;
}

TEST(decoding_limits, a_declared_length_reserves_nothing_the_input_does_not_deliver) {
    decoding_limits const unlimited{.max_nesting_depth = 32,
                                    .max_element_size = std::numeric_limits<std::uint32_t>::max()};
    // 84 announces a four-octet long-form length of FF FF FF FF, yet only three contents octets
    // follow.
    auto const claims_4_gib = hex("04 84 FF FF FF FF 01 02 03");

    // In memory the claim is checked against the octets that exist.
    EXPECT_EQ(broken_rule([&] { decode_octets<octet_string>(claims_4_gib, unlimited); }),
              decoding_rule::exceeds_enclosing);

    // A stream's size is unknown: the buffer grows only as octets arrive.
    auto const peak_before = peak_resident_kib();
    std::istringstream in{std::string{claims_4_gib.begin(), claims_4_gib.end()}};
    // With the limit raised to the largest uint32, only the missing input can stop this decode.
    stream_source source{in, nullptr, unlimited};
    EXPECT_EQ(broken_rule([&] { decode<octet_string>(source); }), decoding_rule::input_ended);
    // The peak must grow by less than 64 MiB, so the source never allocated for the declared four
    // gibibytes.
    EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
}

TEST(stream_source, reads_across_chunks_like_memory) {
    // Every member uses an indefinite length or a long-form length. 04 81 80 declares 128 octets,
    // which the 256 hex digits supply, and A7 is an unclaimed element.
    auto const octets = hex("30 80 02 01 05 02 01 01 80 01 02 A1 80 0C 01 78 00 00 01 01 FF "
                            "04 81 80" +
                            std::string(256, 'E') + "A7 03 02 01 00 00 00");
    auto const expected = decode_octets<probe_syntax>(octets);
    EXPECT_EQ(expected.last->size(), 128u);
    // Chunk sizes from a single octet up to one larger than the whole input, so element boundaries
    // fall at many offsets inside chunks.
    for (std::size_t const chunk : {1u, 2u, 3u, 5u, 7u, 64u, 4096u}) {
        std::istringstream in{std::string{octets.begin(), octets.end()}};
        stream_source source{in, nullptr, {}, chunk};
        EXPECT_EQ(decode<probe_syntax>(source), expected) << "chunks of " << chunk;
        EXPECT_TRUE(source.at_end());
    }
}

TEST(stream_source, running_dry_calls_the_creators_handler) {
    std::istringstream cut{std::string{"\x30\x05\x02\x01\x05", 5}};
    // When the stream runs dry the handler is called, and its own exception reaches the caller
    // unchanged.
    stream_source source{cut, [] {
                             throw winapi_error{L"Reply cut short", error_code::handle_eof};
                         }};
    try {
        decode<probe_syntax>(source);
        FAIL() << "decoded a cut reply";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.code(), error_code::handle_eof);
    }

    // A handler that returns is not trusted: the source raises itself.
    std::istringstream again{std::string{"\x30\x05\x02\x01\x05", 5}};
    stream_source lenient{again, [] {}};
    // The handler returned without throwing, so the source reports input_ended itself instead of
    // continuing.
    EXPECT_EQ(broken_rule([&] { decode<probe_syntax>(lenient); }), decoding_rule::input_ended);
}

} // namespace
} // namespace talvora::asn1
