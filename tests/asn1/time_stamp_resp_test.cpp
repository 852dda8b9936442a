// Timestamp replies assembled element by element, one rule per case: what each member of the
// reply decodes to, and which replies cannot be decoded at all. Replies made by an outside
// implementation are checked in openssl_cross_check_test.cpp.

#include "der_octets.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/tsp/time_stamp_resp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using testing::bytes;
using testing::cat;
using testing::hex;
using testing::tlv;

bytes const sha256_oid = hex("06 09 60 86 48 01 65 03 04 02 01");
bytes const digest(32, 0x5A);
bytes const gen_time = tlv(0x18, bytes{'2', '0', '0', '9', '0', '3', '1', '5', '1', '0', '3', '0',
                                       '0', '0', '.', '5', 'Z'});

bytes status_octets(std::string_view octets) {
    // Wraps the given member octets in a SEQUENCE to make a PKIStatusInfo.
    return tlv(0x30, hex(octets));
}

// TSTInfo with policy 1.2.3.4, a SHA-256 imprint and genTime 20090315103000.5Z; `rest` holds
// the members after genTime.
bytes tst_info_octets(bytes const& rest, bytes const& serial = hex("2A")) {
    // Version, policy, imprint, serial and genTime are fixed, and only the serial and the trailing
    // members vary. Tests of optional members change `rest`, and the low-32-bit test changes
    // `serial`.
    return tlv(0x30,
               cat({hex("02 01 01 06 03 2A 03 04"),
                    tlv(0x30, cat({tlv(0x30, cat({sha256_oid, hex("05 00")})), tlv(0x04, digest)})),
                    tlv(0x02, serial), gen_time, rest}));
}

// SignedData around an encapsulated TSTInfo; `after` stands for the certificates and
// signerInfos, which are not decoded.
bytes signed_data_octets(bytes const& encapsulated, bytes const& after = {}) {
    // Version 3 and a digestAlgorithms SET holding one algorithm. When `after` is empty the
    // SignedData ends at encapContentInfo, and decoding still succeeds.
    return tlv(0x30, cat({hex("02 01 03"), tlv(0x31, tlv(0x30, cat({sha256_oid, hex("05 00")}))),
                          encapsulated, after}));
}

bytes encapsulated_octets(bytes const& tst) {
    return tlv(0x30,
               cat({hex("06 0B 2A 86 48 86 F7 0D 01 09 10 01 04"), tlv(0xA0, tlv(0x04, tst))}));
}

bytes token_octets(bytes const& signed_octets) {
    return tlv(0x30, cat({hex("06 09 2A 86 48 86 F7 0D 01 07 02"), tlv(0xA0, signed_octets)}));
}

bytes reply_octets(bytes const& status_info, bytes const& token = {}) {
    // An empty token leaves a reply that holds only the status, like the rejection replies.
    return tlv(0x30, cat({status_info, token}));
}

time_stamp_resp decode_reply(bytes const& octets) {
    return decode_time_stamp_resp(testing::buffer(octets));
}

tst_info const& tst_of(time_stamp_resp const& resp) {
    // `value()` throws `std::bad_optional_access` when the reply has no token, so this is only
    // used on replies built with one.
    return resp.time_stamp_token.value().content.value.encap_content_info.e_content.value;
}

// Positions listed in `set` must be below `count`, because the vector is sized first and then
// indexed.
bit_string bits(std::size_t count, std::initializer_list<std::size_t> set) {
    bit_string value;
    value.bits.assign(count, false);
    for (auto const bit : set) {
        value.bits[bit] = true;
    }
    return value;
}

TEST(time_stamp_resp, status_without_token) {
    struct row {
        std::string_view name;
        bytes octets;
        pki_status_info expected;
    };
    for (auto const& [name, octets, expected] : {
             // A granted status written as raw octets: status 0 with no statusString and no
             // failInfo, and nothing after the PKIStatusInfo.
             row{"granted, nothing else", hex("30 05 30 03 02 01 00"), {0, {}, {}}},
             row{"rejected with a failInfo",
                 reply_octets(status_octets("02 01 02 03 02 07 80")),
                 {pki_status::rejection, {}, bits(1, {pki_failure_info::bad_alg})}},
             row{"rejected with text and failInfo",
                 reply_octets(status_octets("02 01 02 30 06 0C 01 61 0C 01 62 03 03 01 00 02")),
                 {2, std::vector<std::wstring>{L"a", L"b"},
                  bits(15, {pki_failure_info::time_not_available})}},
             row{"waiting, indefinite lengths",
                 hex("30 80 30 80 02 01 03 00 00 00 00"),
                 {pki_status::waiting, {}, {}}},
         }) {
        SCOPED_TRACE(name);
        auto const resp = decode_reply(octets);
        EXPECT_EQ(resp.status, expected);
        // None of the rows carries a token, including the rejections, so the optional must stay
        // empty.
        EXPECT_FALSE(resp.time_stamp_token);
    }
}

TEST(time_stamp_resp, token_keeps_the_signed_data_encoding) {
    // Certificates pad the SignedData to exactly 1000 octets.
    auto const tst = encapsulated_octets(tst_info_octets({}));
    auto padding = 1000 - signed_data_octets(tst).size();
    while (signed_data_octets(tst, tlv(0xA0, bytes(padding, 0x11))).size() > 1000) {
        --padding;
    }
    auto const signed_octets = signed_data_octets(tst, tlv(0xA0, bytes(padding, 0x11)));
    ASSERT_EQ(signed_octets.size(), 1000u);

    auto const resp =
        decode_reply(reply_octets(status_octets("02 01 00"), token_octets(signed_octets)));
    ASSERT_TRUE(resp.time_stamp_token);
    auto const& token_value = *resp.time_stamp_token;
    EXPECT_EQ(token_value.content_type.to_string(), "1.2.840.113549.1.7.2");
    EXPECT_EQ(token_value.content.octets, testing::buffer(tlv(0xA0, signed_octets)));
    EXPECT_EQ(token_value.content.element.cls, tag_class::context_specific);
    EXPECT_EQ(token_value.content.element.number, 0u);
    EXPECT_TRUE(token_value.content.element.constructed);
    EXPECT_EQ(token_value.content.element.contents, testing::buffer(signed_octets));

    auto const& data = token_value.content.value;
    EXPECT_EQ(data.version, 3);
    ASSERT_EQ(data.digest_algorithms.size(), 1u);
    EXPECT_EQ(data.digest_algorithms[0].algorithm.to_string(), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(data.encap_content_info.e_content_type.to_string(), "1.2.840.113549.1.9.16.1.4");
    EXPECT_EQ(data.encap_content_info.e_content.octets, testing::buffer(tst_info_octets({})));

    auto const& info = tst_of(resp);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.policy.to_string(), "1.2.3.4");
    EXPECT_EQ(info.message_imprint.hash_algorithm.algorithm.to_string(), "2.16.840.1.101.3.4.2.1");
    // The NULL parameters are kept as a raw element: universal tag 5, primitive, no contents.
    EXPECT_EQ(info.message_imprint.hash_algorithm.parameters,
              (any_element{tag_class::universal, 5, false, {}}));
    EXPECT_EQ(info.message_imprint.hashed_message, testing::buffer(digest));
    // The serial from tst_info_octets' default argument 2A is 42.
    EXPECT_EQ(info.serial_number, 42);
    EXPECT_EQ(info.gen_time, L"20090315103000.5Z");
}

TEST(time_stamp_resp, indefinite_lengths_decode_like_definite_ones) {
    auto const definite = decode_reply(
        reply_octets(status_octets("02 01 00"),
                     token_octets(signed_data_octets(encapsulated_octets(tst_info_octets({}))))));
    // ContentInfo, its [0] and the SignedData in the indefinite form.
    auto const signed_ber =
        cat({hex("30 80 02 01 03"), tlv(0x31, tlv(0x30, cat({sha256_oid, hex("05 00")}))),
             encapsulated_octets(tst_info_octets({})), hex("A1 80 04 00 00 00 00 00")});
    // The six trailing zeros close, in order, the [0] opened with A0 80, the ContentInfo and the
    // reply.
    auto const ber = cat({hex("30 80"), status_octets("02 01 00"),
                          hex("30 80 06 09 2A 86 48 86 F7 0D 01 07 02 A0 80"), signed_ber,
                          hex("00 00 00 00 00 00")});
    auto const resp = decode_reply(ber);
    ASSERT_TRUE(resp.time_stamp_token);
    // The decoded SignedData equals the definite one, even though its encoding differs.
    EXPECT_EQ(resp.time_stamp_token->content.value, definite.time_stamp_token->content.value);
    // The indefinite encoding is kept exactly as read, end-of-contents octets included, not
    // re-encoded in definite form.
    EXPECT_EQ(resp.time_stamp_token->content.element.contents, testing::buffer(signed_ber));
}

TEST(tst_info, optional_members_after_gen_time) {
    auto const directory_name = [](bytes const& cn) {
        return tlv(0xA0,
                   tlv(0xA4, tlv(0x30, tlv(0x31, tlv(0x30, cat({hex("06 03 55 04 03"), cn}))))));
    };
    auto const cn_name = [](std::wstring const& cn) {
        return general_name{std::in_place_index<2>,
                            name{{attribute_type_and_value{{2, 5, 4, 3}, cn}}}};
    };
    struct row {
        std::string_view name;
        bytes rest;
        std::optional<accuracy> expected_accuracy;
        bool expected_ordering;
        std::optional<octet_buffer> expected_nonce;
        std::optional<general_name> expected_tsa;
    };
    for (auto const& [name, rest, expected_accuracy, expected_ordering, expected_nonce,
                      expected_tsa] : {
             // Accuracy's millis and micros are context-tagged, so 80 02 01 F4 alone gives millis
             // 500 with seconds and micros absent. The nonce is kept as raw content octets, so a
             // leading 0x81 or 0x00 stays. An ordering written out as FALSE reads the same as an
             // absent one.
             row{"none", {}, {}, false, {}, {}},
             row{"accuracy of millis only",
                 hex("30 04 80 02 01 F4"),
                 accuracy{{}, 500, {}},
                 false,
                 {},
                 {}},
             row{"full accuracy",
                 hex("30 0A 02 01 01 80 02 01 F4 81 01 64"),
                 accuracy{1, 500, 100},
                 false,
                 {},
                 {}},
             row{"nonce without ordering",
                 hex("02 08 81 02 03 04 05 06 07 08"),
                 {},
                 false,
                 octet_buffer{0x81, 2, 3, 4, 5, 6, 7, 8},
                 {}},
             row{"ordering and nonce",
                 hex("01 01 FF 02 02 00 FF"),
                 {},
                 true,
                 octet_buffer{0x00, 0xFF},
                 {}},
             row{"ordering false, written out", hex("01 01 00"), {}, false, {}, {}},
             row{"directory name in PrintableString",
                 directory_name(hex("13 03 54 53 41")),
                 {},
                 false,
                 {},
                 cn_name(L"TSA")},
             row{"directory name in UTF8String",
                 directory_name(hex("0C 04 54 53 C3 A9")),
                 {},
                 false,
                 {},
                 cn_name(L"TS\u00E9")},
             row{"rfc822Name",
                 hex("A0 05 81 03 61 40 62"),
                 {},
                 false,
                 {},
                 general_name{std::in_place_index<0>, L"a@b"}},
             row{"dNSName",
                 hex("A0 0A 82 08 74 73 61 2E 74 65 73 74"),
                 {},
                 false,
                 {},
                 general_name{std::in_place_index<1>, L"tsa.test"}},
             row{"uniformResourceIdentifier",
                 hex("A0 05 86 03 68 3A 78"),
                 {},
                 false,
                 {},
                 general_name{std::in_place_index<3>, L"h:x"}},
             row{"iPAddress",
                 hex("A0 06 87 04 7F 00 00 01"),
                 {},
                 false,
                 {},
                 general_name{std::in_place_index<4>, octet_buffer{127, 0, 0, 1}}},
             row{"registeredID",
                 hex("A0 05 88 03 2A 03 04"),
                 {},
                 false,
                 {},
                 general_name{std::in_place_index<5>, object_identifier{1, 2, 3, 4}}},
             row{"everything",
                 cat({hex("30 03 02 01 02 01 01 FF 02 01 07"), directory_name(hex("13 01 54"))}),
                 accuracy{2, {}, {}}, true, octet_buffer{7}, cn_name(L"T")},
         }) {
        SCOPED_TRACE(name);
        auto const resp = decode_reply(reply_octets(
            status_octets("02 01 00"),
            token_octets(signed_data_octets(encapsulated_octets(tst_info_octets(rest))))));
        auto const& tst = tst_of(resp);
        EXPECT_EQ(tst.accuracy, expected_accuracy);
        EXPECT_EQ(tst.ordering, expected_ordering);
        EXPECT_EQ(tst.nonce, expected_nonce);
        EXPECT_EQ(tst.tsa, expected_tsa);
        // No row places anything after tsa, so extensions stay empty in every case.
        EXPECT_FALSE(tst.extensions);
    }
    EXPECT_EQ(kind_of(cn_name(L"x")), general_name_kind::directory_name);
}

TEST(tst_info, keeps_what_follows_the_tsa_as_raw_extensions) {
    // A constructed [1] after genTime, which the decoder stores as an any_element holding the
    // octets after the A1 08 header.
    auto const extensions = hex("A1 08 30 06 06 01 2A 04 01 00");
    auto const resp = decode_reply(reply_octets(
        status_octets("02 01 00"),
        token_octets(signed_data_octets(encapsulated_octets(tst_info_octets(extensions))))));
    EXPECT_EQ(tst_of(resp).extensions,
              (any_element{tag_class::context_specific, 1, true,
                           testing::buffer(hex("30 06 06 01 2A 04 01 00"))}));
}

TEST(tst_info, serial_numbers_keep_their_low_32_bits) {
    struct row {
        std::string_view serial;
        std::int32_t expected;
    };
    for (auto const& [serial, expected] : {
             // The serial keeps only its last four content octets. 00 FF gives 255, the
             // twenty-octet serial gives 0x11121314, and the final row's low word 80 00 00 01 has
             // its top bit set, so it becomes a negative int32.
             row{"01", 1},
             row{"00 FF", 255},
             row{"01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14", 0x11121314},
             row{"7F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 01",
                 static_cast<std::int32_t>(0x80000001u)},
         }) {
        SCOPED_TRACE(serial);
        auto const resp =
            decode_reply(reply_octets(status_octets("02 01 00"),
                                      token_octets(signed_data_octets(
                                          encapsulated_octets(tst_info_octets({}, hex(serial)))))));
        EXPECT_EQ(tst_of(resp).serial_number, expected) << serial;
    }
}

TEST(time_stamp_resp, undecodable_replies) {
    auto const granted = status_octets("02 01 00");
    // Builds a granted reply whose token is valid apart from the TSTInfo members written after
    // genTime.
    auto const with_tst_rest = [&granted](bytes const& rest) {
        return reply_octets(
            granted, token_octets(signed_data_octets(encapsulated_octets(tst_info_octets(rest)))));
    };
    struct row {
        std::string_view name;
        bytes octets;
        decoding_rule rule;
    };
    using enum decoding_rule;
    for (auto const& [name, octets, rule] : {
             // input_ended means a required member was missing where contents ran out.
             // unexpected_element means an element was present but its tag or type did not fit,
             // such as a PrintableString in statusString, a [1] for the token content, a SEQUENCE
             // for digestAlgorithms or an otherName tsa.
             row{"empty", {}, input_ended},
             row{"no status", hex("30 00"), input_ended},
             row{"something other than a token after the status",
                 reply_octets(granted, hex("02 01 00")), unexpected_element},
             row{"statusString holding a PrintableString",
                 reply_octets(status_octets("02 01 02 30 03 13 01 61")), unexpected_element},
             row{"token without eContent",
                 reply_octets(granted, token_octets(signed_data_octets(tlv(
                                           0x30, hex("06 0B 2A 86 48 86 F7 0D 01 09 10 01 04"))))),
                 input_ended},
             row{"eContent that is not a TSTInfo",
                 reply_octets(granted,
                              token_octets(signed_data_octets(tlv(
                                  0x30, cat({hex("06 0B 2A 86 48 86 F7 0D 01 09 10 01 04"),
                                             tlv(0xA0, hex("04 03 02 01 01"))}))))),
                 unexpected_element},
             row{"token content under [1]",
                 reply_octets(granted,
                              tlv(0x30, cat({hex("06 09 2A 86 48 86 F7 0D 01 07 02"),
                                             tlv(0xA1, signed_data_octets(encapsulated_octets(
                                                           tst_info_octets({}))))}))),
                 unexpected_element},
             row{"token without content",
                 reply_octets(granted, tlv(0x30, hex("06 09 2A 86 48 86 F7 0D 01 07 02"))),
                 input_ended},
             row{"digestAlgorithms not a SET",
                 reply_octets(granted, token_octets(tlv(0x30, cat({hex("02 01 03 30 00"),
                                                                   encapsulated_octets(
                                                                       tst_info_octets({}))})))),
                 unexpected_element},
             row{"tsa as otherName", with_tst_rest(hex("A0 07 A0 05 06 01 2A A0 00")),
                 unexpected_element},
             row{"tsa name attribute that is not a string",
                 with_tst_rest(hex("A0 0E A4 0C 30 0A 31 08 30 06 06 01 2A 02 01 05")),
                 unexpected_element},
             row{"genTime missing",
                 reply_octets(granted,
                              token_octets(signed_data_octets(encapsulated_octets(
                                  tlv(0x30, hex("02 01 01 06 03 2A 03 04 30 00 02 01 01")))))),
                 input_ended},
             // The outer length claims more than there is.
             row{"token cut short",
                 [&] {
                     auto octets = with_tst_rest({});
                     // The outer headers still claim the ten removed octets, so the reply's inner
                     // elements reach past the SEQUENCE that should enclose them, which is
                     // reported as exceeds_enclosing rather than input_ended.
                     octets.resize(octets.size() - 10);
                     return octets;
                 }(),
                 exceeds_enclosing},
         }) {
        // The reported rule must match the row; with `<<` gtest names the row when it fails.
        EXPECT_EQ(testing::broken_rule([&] { decode_reply(octets); }), rule) << name;
    }
}

} // namespace
} // namespace talvora::asn1
