/*
 * Checks tsa_response_reader on hand-built DER replies and on one reply from the test TSA server.
 * The reader returns the PKI status, the last status text, the failInfo data and, for a granted
 * reply, the token octets with their content type and signed message. A malformed or truncated
 * reply raises an error with a fixed message and a code that tells structure errors, bad UTF-8 and
 * early ends apart.
 */
#include "support/raised_by.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/tsp/response.hpp"
#include "talvora/utils/hex.hpp"

#include <gtest/gtest.h>
#include <openssl/ts.h>

namespace talvora::pki::tsp {
namespace {

// Taking the vector by value lets each row pass a braced list of bytes straight in.
octet_buffer octets(std::vector<std::uint8_t> bytes) {
    return octet_buffer{std::span<std::uint8_t const>{bytes}};
}

TEST(tsa_response_reader, reads_status_texts_and_failure_information) {
    struct row {
        char const* name;
        std::vector<std::uint8_t> reply;
        int status;
        std::wstring text;
        int failure;
    };
    for (auto const& c : {
             // A failure of -1 means the reply carried no failInfo. A reply with a status only,
             // granted or not, gives no token and no signed message.
             row{"status only", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x00}, 0, L"", -1},
             row{"rejected with a text",
                 {0x30, 0x0B, 0x30, 0x09, 0x02, 0x01, 0x02, 0x30, 0x04, 0x0C, 0x02, 'n', 'o'},
                 2,
                 L"no",
                 -1},
             row{"two texts keep the second",
                 {0x30, 0x0F, 0x30, 0x0D, 0x02, 0x01, 0x02, 0x30, 0x08, 0x0C, 0x02, 'a', 'b', 0x0C,
                  0x02, 'c', 'd'},
                 2,
                 L"cd",
                 -1},
             row{"text and failInfo",
                 {0x30, 0x10, 0x30, 0x0E, 0x02, 0x01, 0x02, 0x30, 0x04, 0x0C, 0x02, 'n', 'o', 0x03,
                  0x03, 0x01, 0x00, 0x02},
                 2,
                 L"no",
                 1},
             row{"long-form lengths",
                 {0x30, 0x81, 0x05, 0x30, 0x82, 0x00, 0x03, 0x02, 0x01, 0x01},
                 1,
                 L"",
                 -1},
             row{"indefinite status integer",
                 {0x30, 0x80, 0x30, 0x04, 0x02, 0x80, 0x03, 0x00},
                 3,
                 L"",
                 -1},
         }) {
        SCOPED_TRACE(c.name);
        auto const data = tsa_response_reader(octets(c.reply));
        EXPECT_EQ(data->status, c.status);
        EXPECT_EQ(data->status_text, c.text);
        EXPECT_EQ(data->failure_information, c.failure);
        EXPECT_TRUE(data->token.empty());
        EXPECT_FALSE(data->signed_message.has_value());
    }
}

// Every malformed reply raises the same message. Structure errors share code 13; text that is not
// UTF-8 gives no_unicode_translation; bytes that run out, including an empty reply, give
// internal_error.
TEST(tsa_response_reader, raises_for_malformed_replies_and_early_ends) {
    struct row {
        char const* name;
        std::vector<std::uint8_t> reply;
        std::uint32_t code;
    };
    for (auto const& c : {
             row{"not a sequence", {0x31, 0x05, 0x30, 0x03, 0x02, 0x01, 0x00}, 13},
             row{"status not an integer", {0x30, 0x05, 0x30, 0x03, 0x04, 0x01, 0x00}, 13},
             row{"failInfo without statusString",
                 {0x30, 0x09, 0x30, 0x07, 0x02, 0x01, 0x02, 0x03, 0x02, 0x07, 0x80},
                 13},
             row{"failInfo with more than 7 unused bits",
                 {0x30, 0x10, 0x30, 0x0E, 0x02, 0x01, 0x02, 0x30, 0x04, 0x0C, 0x02, 'n', 'o', 0x03,
                  0x03, 0x08, 0x00, 0x02},
                 13},
             row{"object identifier with its last arc open",
                 {0x30, 0x0D, 0x30, 0x03, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x02, 0x2B, 0x86,
                  0xA0, 0x00},
                 13},
             row{"text that is not UTF-8",
                 {0x30, 0x0A, 0x30, 0x08, 0x02, 0x01, 0x02, 0x30, 0x03, 0x0C, 0x01, 0xFF},
                 error_code::no_unicode_translation},
             row{"cut short", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01}, error_code::internal_error},
             row{"empty", {}, error_code::internal_error},
         }) {
        SCOPED_TRACE(c.name);
        auto const error = testing::raised_by([&] { tsa_response_reader(octets(c.reply)); });
        EXPECT_EQ(error.message(), L"Error parsing TSA response");
        EXPECT_EQ(error.code(), c.code);
    }
}

// failInfo 00100 (badRequest): bit k of the mask is bit k of the BIT STRING.
TEST(tsa_response_reader, failure_bits_are_the_named_bits_of_failinfo) {
    auto const data = tsa_response_reader(
        octets({0x30, 0x0B, 0x30, 0x09, 0x02, 0x01, 0x02, 0x30, 0x00, 0x03, 0x02, 0x05, 0x24}));
    // The mask keeps the BIT STRING's bit numbering, so bit 2 becomes 1 << 2 = 0x4.
    EXPECT_EQ(data->failure_bits, 0x4u);
    EXPECT_EQ(data->failure_information, 1);
}

// A reply of OpenSSL's responder: the token is every octet from its first to the end, and
// its content opens as a signed message.
TEST(tsa_response_reader, takes_the_token_of_a_granted_reply) {
    // The 41-byte request is passed with an explicit length, and the server is told to grant it.
    auto const reply = testing::make_tsa_reply(
        std::string{"\x30\x27\x02\x01\x01\x30\x1f\x30\x07\x06\x05\x2b\x0e\x03\x02\x1a\x04\x14"
                    "0123456789abcdefghij\x01\x01\xff",
                    41},
        testing::tsa_answer::grant);
    auto const data = tsa_response_reader(octet_buffer{std::string_view{reply}});
    EXPECT_EQ(data->status, 0);
    // The token is a suffix of the reply, so its start is the reply size minus the token size.
    auto const token_start = reply.size() - data->token.size();
    EXPECT_EQ(std::string(data->token.as_chars()), reply.substr(token_start));
    EXPECT_EQ(static_cast<std::uint8_t>(reply[token_start]), 0x30);
    // This is the PKCS#7 signed-data identifier, which the token's content type must be.
    EXPECT_EQ(data->content_type, (std::vector<std::uint32_t>{1, 2, 840, 113549, 1, 7, 2}));
    ASSERT_TRUE(data->signed_message.has_value());
    // The signed message must name the test hierarchy's TSA as signer, compared by thumbprint.
    EXPECT_EQ(data->signed_message->signer_certificate().thumbprint(),
              testing::hierarchy().tsa.cert.thumbprint());
}

} // namespace
} // namespace talvora::pki::tsp
