// Taking a SignedData apart around its certificates: only layouts whose parts mean what the
// whole means are split.

#include "der_octets.hpp"
#include "talvora/asn1/signed_data_certificates.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using testing::bytes;
using testing::cat;
using testing::hex;
using testing::tlv;
using testing::to_hex;

// The members of a SignedData in the order the splitting tests expect, each a complete TLV so that
// cat can join them in any order and tlv can wrap the result.
bytes const version = hex("02 01 03");
bytes const digests = hex("31 00");
bytes const content = hex("30 03 06 01 2A");
bytes const signers = hex("31 02 30 00");
bytes const first_certificate = hex("30 03 02 01 01");
bytes const second_certificate = hex("30 03 02 01 02");
// Both certificates under one constructed [0] header, so a successful split must return them as
// two separate elements in the order they were written.
bytes const certificates = tlv(0xA0, cat({first_certificate, second_certificate}));

TEST(split_certificates, leaves_out_the_certificates_and_keeps_every_other_member) {
    struct row {
        char const* what;
        bytes members;
        bytes rest; // the members that remain
    };
    // An empty constructed [1] placed between certificates and signers; it must remain in the
    // remainder unchanged and in the same place.
    bytes const crls = hex("A1 00");
    for (auto const& c : {
             row{"certificates", cat({version, digests, content, certificates, signers}),
                 cat({version, digests, content, signers})},
             row{"certificates and revocation lists",
                 cat({version, digests, content, certificates, crls, signers}),
                 cat({version, digests, content, crls, signers})},
         }) {
        // The expected remainder is a new SEQUENCE built from the shorter member list, so the
        // outer length in `without_certificates` must match the contents that are left, not the
        // length of the input.
        auto const signed_data = tlv(0x30, c.members);
        auto const apart = split_certificates(signed_data);
        ASSERT_TRUE(apart) << c.what;
        EXPECT_EQ(to_hex(apart->without_certificates.span()), to_hex(tlv(0x30, c.rest))) << c.what;
        ASSERT_EQ(apart->certificates.size(), 2u) << c.what;
        EXPECT_EQ(to_hex(apart->certificates[0]), to_hex(first_certificate)) << c.what;
        EXPECT_EQ(to_hex(apart->certificates[1]), to_hex(second_certificate)) << c.what;
    }
}

// Each of these inputs gives an empty result rather than an exception: the [0] is absent,
// misplaced or repeated, holds a [1] alongside a certificate, is encoded with an indefinite length
// or sits in an indefinite SEQUENCE, or the input is not a single SEQUENCE.
TEST(split_certificates, other_layouts_are_left_whole) {
    struct row {
        char const* what;
        bytes signed_data;
    };
    // Opened with 80 in place of a length and closed by the 00 00 end-of-contents octets.
    bytes const indefinite_outer =
        cat({hex("30 80"), version, digests, content, certificates, signers, hex("00 00")});
    bytes const indefinite_set = cat({hex("A0 80"), first_certificate, hex("00 00")});
    for (auto const& c : {
             row{"no certificates", tlv(0x30, cat({version, digests, content, signers}))},
             row{"certificates out of place",
                 tlv(0x30, cat({version, certificates, digests, content, signers}))},
             row{"certificates twice",
                 tlv(0x30, cat({version, digests, content, certificates, certificates, signers}))},
             row{"an attribute certificate among them",
                 tlv(0x30, cat({version, digests, content,
                                tlv(0xA0, cat({first_certificate, hex("A1 00")})), signers}))},
             row{"an indefinite length outside", indefinite_outer},
             row{"an indefinite length for the set",
                 tlv(0x30, cat({version, digests, content, indefinite_set, signers}))},
             row{"octets after the SignedData",
                 cat({tlv(0x30, cat({version, digests, content, certificates, signers})),
                      hex("05 00")})},
             row{"not a SEQUENCE", tlv(0x31, cat({version, digests, content, certificates}))},
         }) {
        EXPECT_FALSE(split_certificates(c.signed_data)) << c.what;
    }
}

TEST(split_certificates, truncated_octets_raise) {
    auto whole = tlv(0x30, cat({version, digests, content, certificates, signers}));
    // A cut of 1 leaves only the SEQUENCE tag, and a cut of size - 1 drops the last octet of
    // signers, so the outer length claims one octet more than the input holds.
    for (std::size_t const cut : {std::size_t{1}, whole.size() - 1}) {
        bytes const truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(split_certificates(truncated), decoding_error) << cut;
    }
    auto inner_cut =
        tlv(0x30, cat({version, digests, content, hex("A0 07"), first_certificate, signers}));
    EXPECT_THROW(split_certificates(inner_cut), decoding_error);
}

} // namespace
} // namespace talvora::asn1
