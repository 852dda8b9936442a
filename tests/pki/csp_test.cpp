/*
 * Tests the provider-style hash, sign and verify functions. A hash is made with create_hash, fed
 * with add, read once with value, and signed with a key's signing context. The result is checked
 * either against an exported public-key blob or against a certificate. Signatures come out least
 * significant byte first, so they are reversed before the openssl tool sees them. hash_signer
 * keeps signing state across calls and must give exactly what a fresh sign gives. hierarchy and
 * signing_context supply test certificates with usable keys.
 */
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "talvora/detail/openssl_bn_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/utils/hex.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::raised_by;

using testing::hierarchy;
using testing::signing_context;

// Views the characters as bytes without copying; the span is only valid while text's storage
// lives.
std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// Shows the hash value as lowercase hex to compare with the expected digests.
std::string hex_value(hash const& h) {
    return utils::to_hex_lower(value(h).span());
}

// SHA-1 unless another algorithm is given, which most tests here rely on.
hash hash_of(csp const& context, std::string_view text,
             hash_algorithm algorithm = hash_algorithm::sha1) {
    auto h = create_hash(context, algorithm);
    add(h, bytes_of(text));
    return h;
}

TEST(hash, computes_the_standard_test_vectors) {
    struct row {
        hash_algorithm algorithm;
        std::string_view input;
        std::string_view digest;
    };
    auto const context = acquire();
    for (auto const& r : {
             row{hash_algorithm::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
             row{hash_algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
             row{hash_algorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
             row{hash_algorithm::sha256, "abc",
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
         }) {
        EXPECT_EQ(hex_value(hash_of(context, r.input, r.algorithm)), r.digest);
    }
}

TEST(hash, a_duplicate_continues_independently_from_the_same_state) {
    auto const context = acquire();
    auto const document = hash_of(context, "the document");
    // Each duplicate copies the running state. Adding to the copies leaves document as it was, and
    // each copy gives the hash of its whole input.
    auto const first = duplicate(document);
    auto const second = duplicate(document);
    add(first, bytes_of("A"));
    add(second, bytes_of("B"));
    EXPECT_EQ(hex_value(first), hex_value(hash_of(context, "the documentA")));
    EXPECT_EQ(hex_value(second), hex_value(hash_of(context, "the documentB")));
    EXPECT_EQ(hex_value(document), hex_value(hash_of(context, "the document")));
}

TEST(hash, takes_no_data_after_its_value_was_read) {
    auto const h = hash_of(acquire(), "abc");
    auto const first = value(h);
    // Once read, the hash is final: a second read repeats the value and any further add fails.
    EXPECT_EQ(value(h), first); // reading again gives the same value
    auto const error = raised_by([&] { add(h, bytes_of("more")); });
    EXPECT_EQ(error.message(), L"Error adding data to a hash");
    EXPECT_EQ(error.code(), error_code::nte_bad_hash_state);
}

TEST(sign, signs_least_significant_byte_first_and_verify_checks_it) {
    auto const& signer = hierarchy().signer;
    auto const context = signing_context(signer);
    auto const signature = sign(hash_of(context, "document"));
    EXPECT_EQ(signature.size(), 256u);
    // Checked with the exported public key and a keyless context, so no private key is involved in
    // verifying.
    auto const blob = export_public_key(context);
    EXPECT_TRUE(verify(hash_of(acquire(), "document"), blob.span(), signature.span()));

    auto const changed =
        raised_by([&] { verify(hash_of(acquire(), "Document"), blob.span(), signature.span()); });
    EXPECT_EQ(changed.message(), L"Error verifying signature");
    EXPECT_EQ(changed.code(), error_code::nte_bad_signature);

    // The same bytes reversed into big-endian order no longer verify, so verify takes least
    // significant byte first.
    std::vector<std::uint8_t> big_endian(signature.begin(), signature.end());
    std::ranges::reverse(big_endian);
    EXPECT_EQ(
        raised_by([&] { verify(hash_of(acquire(), "document"), blob.span(), big_endian); }).code(),
        error_code::nte_bad_signature);
}

TEST(sign, needs_a_context_with_a_private_key) {
    // acquire() alone holds no key, so both signing and exporting fail.
    auto const error = raised_by([] { sign(hash_of(acquire(), "x")); });
    EXPECT_EQ(error.message(), L"Error signing hash");
    EXPECT_EQ(error.code(), error_code::nte_no_key);
    EXPECT_EQ(raised_by([] { export_public_key(acquire()); }).message(),
              L"Error exporting public key");
}

TEST(hash_signer, gives_what_sign_gives_as_keys_and_algorithms_change) {
    // PKCS#1 v1.5 signatures are deterministic, so a kept signing state must give the bytes a
    // fresh one gives, whatever the hashes before it were.
    auto const& h = hierarchy();
    auto const signer_context = signing_context(h.signer);
    auto const other_context = signing_context(h.signer_no_email);
    struct step {
        csp const* context;
        hash_algorithm algorithm;
    };
    std::vector<step> const steps{
        {&signer_context, hash_algorithm::sha1},   {&signer_context, hash_algorithm::sha1},
        {&signer_context, hash_algorithm::sha256}, {&other_context, hash_algorithm::sha256},
        {&signer_context, hash_algorithm::sha1},
    };
    // One kept signer is reused while the key and the algorithm change and change back. Each
    // result must equal a fresh sign of the same hash.
    hash_signer kept;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto const text = "document " + std::to_string(i);
        auto const signature = kept.sign(hash_of(*steps[i].context, text, steps[i].algorithm));
        EXPECT_EQ(signature, sign(hash_of(*steps[i].context, text, steps[i].algorithm))) << i;
    }
    // A keyless hash fails with no key, and the next call still signs correctly, so a failure
    // leaves kept usable.
    EXPECT_EQ(raised_by([&] { kept.sign(hash_of(acquire(), "x")); }).code(),
              error_code::nte_no_key);
    EXPECT_EQ(kept.sign(hash_of(signer_context, "after")), sign(hash_of(signer_context, "after")));
}

TEST(verify_with_certificate, reverses_big_endian_signatures_only) {
    auto const& signer = hierarchy().signer;
    auto const signature = sign(hash_of(signing_context(signer), "document"));
    std::vector<std::uint8_t> big_endian(signature.begin(), signature.end());
    std::ranges::reverse(big_endian);

    // order states which byte order the bytes are in. Only a matching pairing verifies; a mismatch
    // throws.
    auto const check = [&](std::span<std::uint8_t const> bytes, signature_order order) {
        return verify_with_certificate(hash_of(acquire(), "document"), signer.cert, bytes, order);
    };
    EXPECT_TRUE(check(signature.span(), signature_order::least_significant_first));
    EXPECT_TRUE(check(big_endian, signature_order::most_significant_first));
    EXPECT_THROW(check(signature.span(), signature_order::most_significant_first), winapi_error);
    EXPECT_THROW(check(big_endian, signature_order::least_significant_first), winapi_error);
}

TEST(verify_with_certificate, each_certificate_verifies_with_its_own_key_only) {
    // Turns a winapi_error into false, so a wrong key counts as a plain mismatch.
    auto const verifies = [](octet_buffer const& signature, certificate const& cert) {
        try {
            return verify_with_certificate(hash_of(acquire(), "document"), cert, signature.span(),
                                           signature_order::least_significant_first);
        } catch (winapi_error const&) {
            return false;
        }
    };
    auto const& h = hierarchy();
    for (int round = 0; round < 2; ++round) { // the second finds the keys already made
        for (auto const* owner : {&h.signer, &h.signer_no_email}) {
            auto const signature = sign(hash_of(signing_context(*owner), "document"));
            for (auto const* other : {&h.signer, &h.signer_no_email}) {
                EXPECT_EQ(verifies(signature, other->cert), owner == other) << round;
            }
        }
    }
    // Certificates that come and go: a later one may be made where an earlier one was.
    octet_buffer previous_signature;
    // Three short-lived 1024-bit certificates in slots 0 to 2. Each earlier signature must fail
    // under the next certificate.
    for (int const slot : {0, 1, 2}) {
        auto const owner = testing::make_certificate(
            {.common_name = "Short-lived", .bits = 1024, .key_slot = slot});
        auto const signature = sign(hash_of(signing_context(owner), "document"));
        EXPECT_TRUE(verifies(signature, owner.cert)) << slot;
        // In slot 0 there is no previous signature, so the empty check keeps this false.
        EXPECT_FALSE(!previous_signature.empty() && verifies(previous_signature, owner.cert))
            << slot;
        previous_signature = signature;
    }
}

TEST(sign, the_signature_verifies_with_the_openssl_tool_after_reversal) {
    testing::temp_folder const folder;
    // For 2048 and 4096 bits the signature is bits/8 bytes. Reversed to most significant first, it
    // must pass openssl dgst -sha1 with the PEM public key; std::system returns 0 on success.
    for (int const bits : {2048, 4096}) {
        auto const owner = testing::make_certificate({.common_name = "Key size", .bits = bits});
        auto signature = sign(hash_of(signing_context(owner), "interoperable document"));
        EXPECT_EQ(signature.size(), static_cast<std::size_t>(bits / 8));
        std::ranges::reverse(signature);
        folder.write("signature.bin", signature.as_chars());
        folder.write("document.txt", "interoperable document");
        folder.write("public.pem", testing::public_key_pem(owner.key.get()));
        std::string const command = "openssl dgst -sha1 -verify '" +
                                    (folder / "public.pem").string() + "' -signature '" +
                                    (folder / "signature.bin").string() + "' '" +
                                    (folder / "document.txt").string() + "' > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << bits;
    }
}

TEST(export_public_key, writes_the_public_key_blob_layout) {
    auto const& signer = hierarchy().signer;
    auto const blob = export_public_key(signing_context(signer));
    // The blob is a 20-byte header followed by the 256-byte modulus.
    ASSERT_EQ(blob.size(), 20u + 256u);
    std::vector<std::uint8_t> const header(blob.begin(), blob.begin() + 20);
    std::vector<std::uint8_t> const expected{0x06, 0x02, 0x00, 0x00, 0x00, 0x24, 0x00,
                                             0x00, 'R',  'S',  'A',  '1',  0x00, 0x08,
                                             0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(header, expected);

    BIGNUM* modulus = nullptr;
    // The modulus is read from the OpenSSL key, padded little-endian to 256 bytes, and must equal
    // the bytes after the header.
    ASSERT_EQ(EVP_PKEY_get_bn_param(signer.key.get(), "n", &modulus), 1);
    detail::bignum_ptr const owned{modulus};
    std::vector<std::uint8_t> little_endian(256);
    BN_bn2lebinpad(modulus, little_endian.data(), 256);
    EXPECT_TRUE(std::equal(little_endian.begin(), little_endian.end(), blob.begin() + 20));
}

TEST(verify, rejects_blobs_that_are_not_a_public_key) {
    auto const good = export_public_key(signing_context(hierarchy().signer));
    auto const signature = sign(hash_of(signing_context(hierarchy().signer), "x"));
    // An empty blob, one cut to 19 bytes, and one a byte short of its modulus.
    std::vector<std::vector<std::uint8_t>> bad_blobs{
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 19),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),
    };
    // Two good blobs with one byte changed, at index 8 and at index 15; every bad blob must fail
    // at import.
    auto wrong_magic = std::vector<std::uint8_t>(good.begin(), good.end());
    wrong_magic[8] = 'X';
    bad_blobs.push_back(wrong_magic);
    auto huge_length = std::vector<std::uint8_t>(good.begin(), good.end());
    huge_length[15] = 0x7F;
    bad_blobs.push_back(huge_length);
    for (auto const& blob : bad_blobs) {
        auto const error =
            raised_by([&] { verify(hash_of(acquire(), "x"), blob, signature.span()); });
        EXPECT_EQ(error.message(), L"Error importing public key");
    }
}

TEST(provider_info, names_the_provider_and_no_card_reader) {
    auto const context = acquire();
    // pp_name gives the software provider's name and pp_smartcard_reader an empty string; a
    // parameter number it does not handle fails.
    EXPECT_EQ(provider_info(context, pp_name), software_provider_name);
    EXPECT_EQ(provider_info(context, pp_smartcard_reader), L"");
    EXPECT_EQ(raised_by([&] { provider_info(context, 7); }).message(), L"Error getting CSP info");
}

} // namespace
} // namespace talvora::pki
