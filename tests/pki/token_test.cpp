// Certificates whose keys live on a token (a software token set up with the token tools):
// how they join the "My" store, how the PIN is asked for, and what a wrong PIN, a key that
// wants its PIN for every signature and a token pulled out mid-batch do. Each test runs in
// a process of its own, as CTest runs them: a process loads its token modules once.

#include "support/raised_by.hpp"
#include "support/softhsm_token.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/token_checks.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/client_certificate_getter.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

using ::testing::HasSubstr;
using testing::hierarchy;
using testing::raised_by;
using testing::signs_verifiably;
using testing::softhsm_token;
using ::testing::UnorderedElementsAre;

// The signer of the test hierarchy, to be put on the token, and a prompt that answers from a
// list and keeps each question.
class token_test : public testing::store_fixture {
protected:
    void put_signer(bool always_authenticate = false) {
        token.put(hierarchy().signer, "01", always_authenticate);
    }
    certificate const& signer() const { return hierarchy().signer.cert; }
    std::wstring signer_id() const { return signer().thumbprint(); }

    testing::process_token token;
    testing::answering_prompt prompt;
    std::deque<std::string>& answers = prompt.answers;
    std::vector<passphrase_request>& asked = prompt.asked;
};

std::vector<std::wstring> thumbprints(std::vector<certificate> const& certificates) {
    std::vector<std::wstring> found;
    for (auto const& cert : certificates) {
        found.push_back(cert.thumbprint());
    }
    return found;
}

TEST_F(token_test, certificates_with_keys_on_the_token_join_my_and_cannot_be_removed_there) {
    put_signer();
    auto const ec = token.put_ec("EC Token User", "02");
    token.put_certificate(hierarchy().root.cert, "03");

    auto const my = cert_store::open_system(L"My");
    EXPECT_THAT(thumbprints(my.certificates()), UnorderedElementsAre(signer_id(), ec.thumbprint()));
    for (auto const& cert : my.certificates()) {
        EXPECT_EQ(cert.provider_info(pp_name), L"Test token");
        EXPECT_THAT(utils::wide_to_utf8(cert.provider_info(pp_smartcard_reader)),
                    HasSubstr("SoftHSM"));
    }
    EXPECT_FALSE(cert_store::open_system(L"CA").find(signer_id()));
    EXPECT_TRUE(asked.empty()); // listing never asks for the PIN

    auto const refused = raised_by([&] { my.remove(signer_id()); });
    EXPECT_EQ(refused.code(), error_code::not_supported);
    EXPECT_THAT(utils::wide_to_utf8(refused.details()), HasSubstr("\"Test token\""));
    EXPECT_TRUE(my.find(signer_id()));
}

// An HTTPS server's list of acceptable issuers picks a token certificate as it picks one
// whose key is in a file.
TEST_F(token_test, a_token_certificate_is_picked_by_the_servers_issuer_list) {
    put_signer();
    X509_NAME const* const issuer = X509_get_subject_name(hierarchy().intermediate.cert.x509());
    auto name = octet_buffer::of_size(static_cast<std::size_t>(i2d_X509_NAME(issuer, nullptr)));
    unsigned char* out = name.data();
    i2d_X509_NAME(issuer, &out);
    cert_store::open_system(L"CA").add(hierarchy().intermediate.cert);
    auto const found = find_by_issuer(cert_store::open_system(L"My"), {name});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->thumbprint(), signer_id());
    EXPECT_TRUE(asked.empty());
}

TEST_F(token_test, the_pin_is_asked_for_once_per_token_and_rsa_and_ec_keys_sign_there) {
    put_signer();
    auto const ec = token.put_ec("EC Token User", "02");
    answers = {softhsm_token::pin};

    // The login lasts while a key of the token is in use.
    std::vector<csp> in_use;
    for (auto const& cert : {signer(), ec}) {
        auto const& context = in_use.emplace_back(cert.context(false, true));
        EXPECT_EQ(context.info().name, L"Test token");
        EXPECT_TRUE(signs_verifiably(context, cert)) << utils::wide_to_utf8(cert.thumbprint());
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, secret_kind::token_pin);
    EXPECT_EQ(asked[0].token_label, L"Test token");
    EXPECT_FALSE(asked[0].certificate_name.empty());
}

TEST_F(token_test, a_silent_context_never_asks_and_falls_back_to_the_public_key) {
    put_signer();
    auto const locked = raised_by([&] { signer().context(true, true); });
    EXPECT_EQ(locked.message(), L"Error acquiring cryptography service provider context");
    EXPECT_EQ(locked.code(), error_code::nte_silent_context);
    auto const public_only = signer().context(true, false);
    EXPECT_FALSE(public_only.info().signing_key);
    EXPECT_TRUE(public_only.public_key());
    EXPECT_TRUE(asked.empty());
}

TEST_F(token_test, a_wrong_pin_fails_at_once_and_the_next_attempt_asks_again) {
    put_signer();
    answers = {"0000", softhsm_token::pin};
    auto const wrong = raised_by([&] { signer().context(false, true); });
    EXPECT_EQ(wrong.code(), error_code::scard_w_wrong_chv);
    EXPECT_THAT(utils::wide_to_utf8(wrong.details()), HasSubstr("The PIN is not correct."));
    EXPECT_EQ(asked.size(), 1u);

    auto const context = signer().context(false, true);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(signs_verifiably(context, signer()));
}

TEST_F(token_test, a_key_that_always_authenticates_asks_for_the_pin_at_every_signature) {
    put_signer(true);
    answers = {softhsm_token::pin, softhsm_token::pin, softhsm_token::pin};
    auto const context = signer().context(false, true);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(signs_verifiably(context, signer()));
    EXPECT_TRUE(signs_verifiably(context, signer()));
    EXPECT_EQ(asked.size(), 3u);

    // Declined: the signature fails and says why, and the key still works afterwards.
    auto h = sha1_hash(context);
    add(h, std::span<std::uint8_t const>{});
    auto const declined = raised_by([&] { sign(h); });
    EXPECT_EQ(declined.message(), L"Error signing hash");
    EXPECT_EQ(declined.code(), error_code::cancelled);
    answers = {softhsm_token::pin};
    auto again = sha1_hash(context);
    EXPECT_FALSE(sign(again).empty());
    EXPECT_EQ(asked.size(), 5u);
}

TEST_F(token_test, a_token_pulled_out_mid_batch_fails_the_rest_with_a_clear_error) {
    put_signer();
    answers = {softhsm_token::pin};
    auto const context = signer().context(false, true);
    auto first = sha1_hash(context);
    EXPECT_FALSE(sign(first).empty());

    token.remove();
    auto second = sha1_hash(context);
    auto const removed = raised_by([&] { sign(second); });
    EXPECT_EQ(removed.message(), L"Error signing hash");
    EXPECT_THAT(removed.code(), ::testing::AnyOf(error_code::scard_w_removed_card,
                                                 error_code::scard_e_no_smartcard));

    auto const gone = raised_by([&] { signer().context(true, true); });
    EXPECT_EQ(gone.message(), L"Error acquiring cryptography service provider context");
    EXPECT_FALSE(signer().context(false, false).info().signing_key);
    EXPECT_EQ(asked.size(), 1u);
}

} // namespace
} // namespace talvora::pki
