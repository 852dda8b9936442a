/*
 * Tests how crypto_message opens timestamp tokens from an openssl-backed TSA and checks their
 * signer. The signer is checked in the signer lookup stores alone, or also among the certificates
 * the token carries. Other tests cover reading parameters, encoding again, and adding an
 * unauthenticated attribute. The fixture makes one token for "the document" and keeps only its
 * SignedData; tests alter copies of those bytes. Trust is granted by adding the TSA certificate to
 * the system Trust store. outcome() records each step as text so open_to_verify can be compared,
 * step by step and error by error, with a normal open.
 */
#include "support/openssl_tsa.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>

namespace talvora::pki {
namespace {

using testing::hierarchy;
using testing::raised_by;

class crypt_message_test : public testing::store_fixture {
protected:
    // Opens the bytes as bare SignedData (no flags, type cmsg_signed), the form token_ holds.
    crypto_message open_token(octet_buffer const& signed_data) const {
        return crypto_message::open(signed_data.span(), 0, cmsg_signed);
    }

    testing::openssl_tsa tsa_;
    // signed_data_of takes the SignedData out of the token's ContentInfo. tsa_ must be declared
    // before token_, since members are initialised in declaration order.
    octet_buffer token_ = testing::signed_data_of(tsa_.token_for("the document"));
};

TEST_F(crypt_message_test, a_signer_in_none_of_the_stores_passes_only_the_second_check) {
    auto const message = open_token(token_);
    auto const stores = signer_lookup_stores();
    // With the TSA certificate in no store, the stores-only check fails with signer not found.
    // Letting the message's own carried certificates count passes.
    auto const untrusted = raised_by([&] { message.verify_signer(stores, true); });
    EXPECT_EQ(untrusted.message(), L"Error verifying message signature");
    EXPECT_EQ(untrusted.code(), error_code::crypt_e_signer_not_found);
    EXPECT_NO_THROW(message.verify_signer(stores, false));
    // The failed try left nothing behind: the trusted check still fails.
    EXPECT_THROW(message.verify_signer(stores, true), winapi_error);

    // Once the TSA certificate is trusted, the stores-only check passes; signer_lookup_stores is
    // called again after the add.
    cert_store::open_system(L"Trust").add(hierarchy().tsa.cert);
    EXPECT_NO_THROW(message.verify_signer(signer_lookup_stores(), true));
}

TEST_F(crypt_message_test, an_altered_token_fails_both_checks) {
    cert_store::open_system(L"Trust").add(hierarchy().tsa.cert);
    // Finds the RSA signature bytes inside the encoded token and flips one bit 100 bytes into
    // them. The ASSERT makes sure the search found them before the write.
    auto const signature = open_token(token_).parameter(cmsg_encrypted_digest, 0);
    octet_buffer altered = token_;
    auto const at = std::ranges::search(altered.span(), signature.span()).begin();
    ASSERT_NE(at, altered.span().end());
    *(at + 100) ^= 0x01;

    auto const message = open_token(altered);
    // With the signer trusted, both kinds of check reach the signature itself and fail the same
    // way.
    for (bool const trusted : {true, false}) {
        auto const error =
            raised_by([&] { message.verify_signer(signer_lookup_stores(), trusted); });
        EXPECT_EQ(error.message(), L"Error verifying message signature");
        EXPECT_EQ(error.code(), error_code::nte_bad_signature);
    }
}

TEST_F(crypt_message_test, bytes_that_are_not_signed_data_fail_at_open) {
    // Four inputs that are not SignedData, the last being the token cut one byte short.
    std::vector<std::vector<std::uint8_t>> const bad{
        {},
        {0x30, 0x00},
        {0x04, 0x03, 'a', 'b', 'c'},
        std::vector<std::uint8_t>(token_.begin(), token_.end() - 1),
    };
    for (auto const& bytes : bad) {
        EXPECT_EQ(raised_by([&] { crypto_message::open(bytes, 0, cmsg_signed); }).message(),
                  L"Error opening encoded message");
    }
    // A whole ContentInfo is not what a bare SignedData open expects, nor the reverse.
    auto const content_info = tsa_.token_for("x");
    // content_info is the whole token. Detached flag with type 0 accepts only that form; type
    // cmsg_signed with no flags accepts only the bare form.
    EXPECT_THROW(crypto_message::open(content_info.span(), 0, cmsg_signed), winapi_error);
    EXPECT_THROW(crypto_message::open(token_.span(), cmsg_detached_flag, 0), winapi_error);
    EXPECT_NO_THROW(crypto_message::open(content_info.span(), cmsg_detached_flag, 0));
}

TEST_F(crypt_message_test, hands_out_the_signer_and_the_carried_certificates) {
    auto const message = open_token(token_);
    EXPECT_EQ(message.signer_certificate().thumbprint(), hierarchy().tsa.cert.thumbprint());
    std::vector<std::wstring> carried;
    // The certificates the token carries must include the TSA's own.
    for (auto const& cert : message.message_certificates().certificates()) {
        carried.push_back(cert.thumbprint());
    }
    EXPECT_NE(std::ranges::find(carried, hierarchy().tsa.cert.thumbprint()), carried.end());
    EXPECT_EQ(message.parameter(cmsg_encrypted_digest, 0).size(), 256u);
    // Encoded again (DER sorts the certificate set, so the bytes may differ), the message is
    // the same bare SignedData with the same signature.
    auto const again = open_token(message.parameter(cmsg_encoded_message, 0));
    EXPECT_EQ(again.parameter(cmsg_encrypted_digest, 0),
              message.parameter(cmsg_encrypted_digest, 0));
    EXPECT_NO_THROW(again.verify_signer(signer_lookup_stores(), false));
    // Signer index 1 is past the token's only signer, so the query fails.
    EXPECT_EQ(raised_by([&] { message.parameter(cmsg_encrypted_digest, 1); }).message(),
              L"Error querying crypto message parameter");
}

TEST_F(crypt_message_test, an_unsigned_attribute_keeps_a_detached_signature_valid) {
    auto const& signer = hierarchy().signer;
    // A detached signature over a document is made with the openssl tool, so the message under
    // test was not written by crypt_message itself.
    folder_.write("document.pdf", "%PDF-1.7 signed bytes");
    folder_.write("signer.pem", testing::to_pem(signer.cert));
    // The signer's key is written as unencrypted PEM for -inkey. The flush puts the bytes on disk
    // before the command runs.
    detail::bio_ptr const key_out{BIO_new_file((folder_ / "signer.key").c_str(), "w")};
    PEM_write_bio_PrivateKey(key_out.get(), signer.key.get(), nullptr, nullptr, 0, nullptr,
                             nullptr);
    BIO_flush(key_out.get());
    auto const in = [&](char const* name) { return "'" + (folder_ / name).string() + "'"; };
    ASSERT_EQ(testing::run_quietly("openssl cms -sign -binary -outform DER -in " +
                                   in("document.pdf") + " -signer " + in("signer.pem") +
                                   " -inkey " + in("signer.key") + " -out " + in("signature.p7s")),
              0);
    auto const signature = testing::read_file(folder_ / "signature.p7s");
    // Opened with the detached flag, the ContentInfo form the openssl tool writes.
    auto message = crypto_message::open(octet_buffer{signature}.span(), cmsg_detached_flag, 0);
    EXPECT_EQ(message.parameter(cmsg_encrypted_digest, 0).size(), 256u);

    // Wraps the fixture's token as a timestamp-token attribute and DER-encodes it. ASN1_TYPE_set
    // inside the create call takes ownership of token, and owned frees the encoding i2d allocated.
    ASN1_STRING* const token = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    ASN1_STRING_set(token, token_.data(), static_cast<int>(token_.size()));
    detail::x509_attribute_ptr const attribute{
        X509_ATTRIBUTE_create(NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token)};
    unsigned char* der = nullptr;
    int const length = i2d_X509_ATTRIBUTE(attribute.get(), &der);
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
    message.add_unauthenticated_attribute(0, {der, static_cast<std::size_t>(length)});

    // The message re-encoded after the change. -noverify skips chain checks, so only the signature
    // over the document is judged, and the unauthenticated attribute must not affect it.
    auto const encoded = message.parameter(cmsg_encoded_message, 0);
    folder_.write("stamped.p7s", encoded.as_chars());
    EXPECT_EQ(testing::run_quietly("openssl cms -verify -binary -noverify -inform DER -in " +
                                   in("stamped.p7s") + " -content " + in("document.pdf") +
                                   " -out /dev/null 2>/dev/null"),
              0);
    EXPECT_EQ(testing::run_quietly("openssl cms -cmsout -print -inform DER -in " +
                                   in("stamped.p7s") + " | grep -q id-smime-aa-timeStampToken"),
              0);
    // Malformed attribute bytes are refused with winapi_error.
    EXPECT_THROW(message.add_unauthenticated_attribute(0, std::vector<std::uint8_t>{0x30, 0x01}),
                 winapi_error);
}

// What a check of a token's signer ends in, step by step: opening it, its signer checked in
// the stores only and also among its own certificates, its signer, and the certificates it
// carries; an error stands for its message and code.
std::string outcome(std::function<crypto_message()> const& open) {
    std::string text;
    // Runs one step and appends its text, or on winapi_error the message and numeric code, then ";
    // ". A failing step therefore does not stop the later ones.
    auto const note = [&text](auto&& step) {
        try {
            text += step();
        } catch (winapi_error const& error) {
            text += utils::wide_to_utf8(error.message()) + " " + std::to_string(error.code());
        }
        text += "; ";
    };
    // Optional because open may throw; when it does, only that first note is returned.
    std::optional<crypto_message> message;
    note([&] {
        message.emplace(open());
        return "opened";
    });
    if (!message) {
        return text;
    }
    auto const stores = signer_lookup_stores();
    // true checks in the stores alone, false also among the message's carried certificates.
    for (bool const trusted_only : {true, false}) {
        note([&] {
            message->verify_signer(stores, trusted_only);
            return "verified";
        });
    }
    note([&] { return utils::wide_to_utf8(message->signer_certificate(stores).thumbprint()); });
    note([&] {
        std::string carried;
        for (auto const& cert : message->message_certificates().certificates()) {
            carried += utils::wide_to_utf8(cert.thumbprint()) + " ";
        }
        return carried;
    });
    return text;
}

TEST_F(crypt_message_test, opened_to_verify_a_token_ends_as_the_whole_message_does) {
    auto const& authority = hierarchy().tsa;
    // An authority with a different name and key under the same intermediate.
    auto const other = testing::make_certificate(
        {.common_name = "Another TSA", .extended_usages = {"1.3.6.1.5.5.7.3.8"}, .key_slot = 6},
        &hierarchy().intermediate);
    // The same issuer and serial number as the authority's, with another key.
    auto const look_alike = testing::make_certificate(
        {.common_name = "Talvora Test TSA",
         .organization = "Talvora Tests",
         .extended_usages = {"1.3.6.1.5.5.7.3.8"},
         .serial = ASN1_INTEGER_get(X509_get0_serialNumber(authority.cert.x509())),
         .key_slot = 6},
        &hierarchy().intermediate);

    // One change per copy: a bit flipped 100 bytes into the signature, and byte 8 of the carried
    // TSA certificate overwritten.
    auto altered_signature = token_;
    auto const signature = open_token(token_).parameter(cmsg_encrypted_digest, 0);
    std::ranges::search(altered_signature.span(), signature.span()).begin()[100] ^= 0x01;
    auto damaged_certificate = token_;
    auto const carried = authority.cert.encoded();
    std::ranges::search(damaged_certificate.span(), carried.span()).begin()[8] = 0xA5;
    // The same SignedData with an indefinite length, as BER allows.
    octet_buffer indefinite{std::vector<std::uint8_t>{0x30, 0x80}};
    // Skipping 4 octets drops the tag and the three-octet length; the two appended zero octets end
    // the indefinite length.
    indefinite.append(token_.span().subspan(4));
    indefinite.append(std::vector<std::uint8_t>{0, 0});
    ASSERT_EQ(token_[1], 0x82); // the length in two octets, skipped above

    struct row {
        char const* what;
        octet_buffer signed_data;
    };
    std::vector<row> const rows{
        {"the authority's token", token_},
        {"a signature altered", altered_signature},
        {"a carried certificate damaged", damaged_certificate},
        {"an indefinite length", indefinite},
        {"cut short", octet_buffer{token_.span().first(token_.size() - 1)}},
        {"another authority's token",
         testing::signed_data_of(testing::openssl_tsa{other}.token_for("x"))},
        {"a look-alike authority's token",
         testing::signed_data_of(testing::openssl_tsa{look_alike}.token_for("x"))},
    };
    // The authority trusted first, so that its certificate is known when it no longer is.
    for (bool const trusted : {true, false}) {
        if (trusted) {
            cert_store::open_system(L"Trust").add(authority.cert);
        } else {
            cert_store::open_system(L"Trust").remove(authority.cert.thumbprint());
        }
        for (auto const& c : rows) {
            auto const span = c.signed_data.span();
            // open_to_verify must end every step exactly as a bare SignedData open does, errors
            // and messages included, under both trust settings.
            EXPECT_EQ(outcome([&] { return crypto_message::open_to_verify(span); }),
                      outcome([&] { return crypto_message::open(span, 0, cmsg_signed); }))
                << c.what << (trusted ? ", trusted" : ", not trusted");
        }
        // The token passes the stores-only check exactly while the TSA certificate is in Trust.
        auto const message = crypto_message::open_to_verify(token_.span());
        if (trusted) {
            EXPECT_NO_THROW(message.verify_signer(signer_lookup_stores(), true));
        } else {
            EXPECT_EQ(
                raised_by([&] { message.verify_signer(signer_lookup_stores(), true); }).code(),
                error_code::crypt_e_signer_not_found);
        }
    }
    // rows[5] is the other authority's token. With no stores given, its signer is still found
    // among the certificates it carries.
    auto const other_message = crypto_message::open_to_verify(rows[5].signed_data.span());
    EXPECT_EQ(other_message.signer_certificate().thumbprint(), other.cert.thumbprint());
    EXPECT_EQ(crypto_message::open_to_verify(token_.span()).signer_certificate().thumbprint(),
              authority.cert.thumbprint());
}

TEST_F(crypt_message_test, a_token_opened_to_verify_is_not_encoded_again) {
    auto message = crypto_message::open_to_verify(token_.span());
    // A message opened to verify can be read and checked but not encoded again or changed: both
    // give invalid_parameter. Its signature still reads the same as after a normal open.
    EXPECT_EQ(raised_by([&] { message.parameter(cmsg_encoded_message, 0); }).code(),
              error_code::invalid_parameter);
    EXPECT_EQ(raised_by([&] {
                  message.add_unauthenticated_attribute(0, std::vector<std::uint8_t>{0x30, 0x00});
              }).code(),
              error_code::invalid_parameter);
    EXPECT_EQ(message.parameter(cmsg_encrypted_digest, 0),
              open_token(token_).parameter(cmsg_encrypted_digest, 0));
}

TEST(algorithm_oid, names_the_hash_algorithm) {
    auto const context = acquire();
    EXPECT_EQ(algorithm_oid(create_hash(context, hash_algorithm::md5)), "1.2.840.113549.2.5");
    EXPECT_EQ(algorithm_oid(create_hash(context, hash_algorithm::sha1)), "1.3.14.3.2.26");
    EXPECT_EQ(algorithm_oid(create_hash(context, hash_algorithm::sha256)),
              "2.16.840.1.101.3.4.2.1");
}

} // namespace
} // namespace talvora::pki
