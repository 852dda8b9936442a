// The DER writer, the ContentInfo wrapper and the timestamp request, octet for octet.
// openssl_cross_check_test.cpp has openssl read the requests.

#include "der_octets.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/cms_content_info.hpp"
#include "talvora/asn1/der_writer.hpp"
#include "talvora/asn1/tsp/time_stamp_req.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using testing::bytes;
using testing::hex;
using testing::to_hex;

// Each row is checked three ways: the octets written, length_size() matching how many were
// written, and element_size() adding one identifier octet and the contents, e.g. 256 gives 1 + 3 +
// 256 = 260.
TEST(der_writer, writes_lengths_in_the_shortest_form) {
    struct row {
        std::size_t length;
        std::string_view octets;
    };
    // 127 is the last short-form length and 128 the first long one; 65536 needs three length
    // octets.
    for (auto const& [length, octets] : {
             row{0, "00"},
             row{5, "05"},
             row{127, "7F"},
             row{128, "81 80"},
             row{255, "81 FF"},
             row{256, "82 01 00"},
             row{65536, "83 01 00 00"},
         }) {
        der_writer writer;
        writer.write_length(length);
        auto const out = std::move(writer).finish();
        EXPECT_EQ(to_hex(out.span()), octets) << length;
        EXPECT_EQ(der_writer::length_size(length), out.size()) << length;
        EXPECT_EQ(der_writer::element_size(length), 1 + out.size() + length) << length;
    }
}

TEST(der_writer, writes_object_identifiers) {
    struct row {
        std::vector<std::uint32_t> arcs;
        std::string_view octets;
    };
    // The first two arcs form one subidentifier, 40 × first + second, written in base-128 groups
    // with the high bit set on all but the last. 2.999 gives 1079, which is 88 37; {2} alone gives
    // 80, the single octet 50. For 2.4294967295 that subidentifier needs 33 bits, hence five
    // octets 90 80 80 80 4F.
    for (auto const& [arcs, octets] : {
             row{{1, 3, 14, 3, 2, 26}, "06 05 2B 0E 03 02 1A"},
             row{{2, 16, 840, 1, 101, 3, 4, 2, 1}, "06 09 60 86 48 01 65 03 04 02 01"},
             row{{1, 2, 840, 113549}, "06 06 2A 86 48 86 F7 0D"},
             row{{0, 0}, "06 01 00"},
             row{{2, 999}, "06 02 88 37"},
             row{{2, 4294967295}, "06 05 90 80 80 80 4F"},
             row{{1, 2, 4294967295}, "06 06 2A 8F FF FF FF 7F"},
             row{{2}, "06 01 50"},
             row{{}, ""},
         }) {
        der_writer writer;
        writer.write_object_identifier(arcs);
        auto const out = std::move(writer).finish();
        EXPECT_EQ(to_hex(out.span()), octets);
        EXPECT_EQ(der_writer::object_identifier_size(arcs), out.size());
        // Only identifiers with two or more arcs are decoded back; {} writes nothing at all and
        // {2} has no second arc to recover.
        if (arcs.size() >= 2) {
            EXPECT_EQ(testing::decode_octets<object_identifier>(bytes{out.begin(), out.end()}).arcs,
                      arcs);
        }
    }
}

// A signed message's ContentInfo as OpenSSL writes it around a bare SignedData, and back.
TEST(content_info, wraps_and_unwraps_an_encoded_content) {
    struct row {
        std::string_view name;
        bytes content;
        std::string expected_start;
    };
    // 300 contents need a two-octet length, so every enclosing length in this row is long-form
    // too.
    auto const long_content = testing::tlv(0x30, bytes(300, 0x02));
    for (auto const& [name, content, expected_start] : {
             row{"short", hex("30 03 02 01 01"),
                 "30 12 06 09 2A 86 48 86 F7 0D 01 07 02 A0 05 30 03 02 01 01"},
             row{"long lengths", long_content,
                 "30 82 01 3F 06 09 2A 86 48 86 F7 0D 01 07 02 A0 82 01 30 30 82 01 2C 02 02"},
         }) {
        SCOPED_TRACE(name);
        auto const wrapped = encode_content_info(id_signed_data, content);
        ASSERT_GE(wrapped.size(), hex(expected_start).size());
        EXPECT_EQ(to_hex(wrapped.span().first(hex(expected_start).size())), expected_start);
        // 11 is the whole content-type element, 06 09 plus nine octets, and the [0] wrapper adds
        // its own header. Short row: 11 + (2 + 5) = 18 inside 30 12, 20 octets in all. Long row:
        // content 304, [0] 308, 11 + 308 = 319, hence 30 82 01 3F.
        EXPECT_EQ(wrapped.size(),
                  der_writer::element_size(11 + der_writer::element_size(content.size())));

        memory_source source{wrapped};
        auto const info = decode<encoded_content_info_syntax>(source);
        EXPECT_EQ(info.content_type.arcs,
                  (std::vector<std::uint32_t>{id_signed_data.begin(), id_signed_data.end()}));
        // The [0] element's contents are the content exactly as passed in, its own header
        // included.
        EXPECT_EQ(info.content.element.contents, testing::buffer(content));
    }
    // Anything but [0] around the content is not a ContentInfo.
    memory_source other_tag{
        testing::buffer(hex("30 0F 06 09 2A 86 48 86 F7 0D 01 07 02 A1 02 05 00"))};
    EXPECT_EQ(testing::broken_rule([&] { decode<encoded_content_info_syntax>(other_tag); }),
              decoding_rule::unexpected_element);
}

std::vector<std::uint32_t> const sha1{1, 3, 14, 3, 2, 26};

// Counts up from `first`, wrapping at 256 through the cast.
bytes sequence_of_octets(std::uint8_t first, std::size_t count) {
    bytes octets(count);
    for (std::size_t i = 0; i < count; ++i) {
        octets[i] = static_cast<std::uint8_t>(first + i);
    }
    return octets;
}

// 51 = version 3 + imprint 35 (30 21, the 11-octet algorithm of OID and NULL, then 04 14 and 20
// digest octets) + nonce 10 + certReq 3.
TEST(time_stamp_req, sha1_request_is_51_octets_after_its_header) {
    auto const digest = sequence_of_octets(0x00, 20);
    auto const nonce = hex("11 22 33 44 55 66 77 88");
    auto const request = build_time_stamp_req(sha1, digest, nonce, true);
    EXPECT_EQ(to_hex(request.span()), "30 33 02 01 01 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 "
                                      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 "
                                      "02 08 11 22 33 44 55 66 77 88 01 01 FF");
}

TEST(time_stamp_req, layout_follows_nonce_and_cert_req) {
    auto const digest = sequence_of_octets(0xA0, 20);
    auto const imprint = "30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 " + to_hex(digest);
    struct row {
        std::string_view name;
        std::string_view nonce;
        bool cert_req;
        std::string expected;
    };
    // An empty nonce leaves the nonce out, and cert_req false leaves the BOOLEAN out. Neither
    // gives 0x26 = 38, and a one-octet nonce or certReq adds 3. 80 01 gains a 00 so it stays
    // non-negative (0x2B), 00 00 7F 01 loses its redundant zeros (0x2A), and 00 00 shrinks to a
    // single 00.
    for (auto const& [name, nonce, cert_req, expected] : {
             row{"neither", "", false, "30 26 02 01 01 " + imprint},
             row{"certReq only", "", true, "30 29 02 01 01 " + imprint + " 01 01 FF"},
             row{"nonce only", "01", false, "30 29 02 01 01 " + imprint + " 02 01 01"},
             // The nonce is written as a minimal, non-negative INTEGER.
             row{"nonce with bit 8 set", "80 01", false,
                 "30 2B 02 01 01 " + imprint + " 02 03 00 80 01"},
             row{"nonce with leading zeros", "00 00 7F 01", false,
                 "30 2A 02 01 01 " + imprint + " 02 02 7F 01"},
             row{"nonce of zeros", "00 00", false, "30 29 02 01 01 " + imprint + " 02 01 00"},
         }) {
        EXPECT_EQ(to_hex(build_time_stamp_req(sha1, digest, hex(nonce), cert_req).span()), expected)
            << name;
    }
}

// A 200-octet digest makes the OCTET STRING 04 81 C8 plus 200. The imprint is then 11 + 203 = 214
// = 0xD6, and the request body is 3 + 217 + 3 + 3 = 226 = 0xE2, each length in the 81 long form.
TEST(time_stamp_req, long_digests_use_long_lengths) {
    auto const digest = sequence_of_octets(0, 200);
    auto const request = build_time_stamp_req(sha1, digest, hex("01"), true);
    EXPECT_EQ(to_hex(std::span{request.data(), 16}),
              "30 81 E2 02 01 01 30 81 D6 30 09 06 05 2B 0E 03");
    EXPECT_EQ(request.size(), 3u + 0xE2);
}

} // namespace
} // namespace talvora::asn1
