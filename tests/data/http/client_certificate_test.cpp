/*
 * Tests how an HTTPS request chooses a client certificate when the test server demands one. The
 * fixture puts the test signer and an outsider certificate, both with keys, into the user's "My"
 * store, plus one certificate without a key. `find_by_issuer` is checked alone first. A table of
 * scenarios then sends requests through the sequence of choices, with the scripted selector and
 * retry question supplying the answers. The server records each certificate presented, an empty
 * string when none, and each sequence is compared with the expected one.
 */
#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/system_error_text.hpp"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace talvora::data::http {
namespace {

using testing::hierarchy;
using testing::read_all;

// Passed as the extra headers of every send.
std::wstring const content_type = L"Content-Type: application/timestamp-query\r\n";

// A new buffer on each call, holding the same DER TimeStampReq.
octet_buffer request_body() {
    return octet_buffer{std::string_view{testing::request_body_octets()}};
}

// A certificate from outside the test hierarchy, with a key the user has.
testing::issued const& outsider() {
    // Static: generated once and shared by every test in the run.
    static testing::issued const cert =
        testing::make_certificate({.common_name = "Outsider", .key_slot = 7});
    return cert;
}

// The usual two-call i2d pattern: a null output gives the length, and the second call writes into
// the buffer. i2d advances the pointer it is given, so a copy of `data()` is passed.
octet_buffer der_name(X509_NAME const* name) {
    auto der = octet_buffer::of_size(static_cast<std::size_t>(i2d_X509_NAME(name, nullptr)));
    unsigned char* out = der.data();
    i2d_X509_NAME(name, &out);
    return der;
}

// The wide thumbprint is narrowed element by element, so it compares with the strings
// `server.client_certificates()` returns.
std::string thumb(testing::issued const& owner) {
    auto const text = owner.cert.thumbprint();
    return std::string(text.begin(), text.end());
}

class client_certificate_test : public testing::http_fixture {
protected:
    // Runs before each test, on the stores `store_fixture` provides.
    client_certificate_test() {
        add_to_my(hierarchy().signer);
        add_to_my(outsider());
        // Without a key: never a candidate.
        pki::cert_store::open_system(L"My").add(hierarchy().signer_no_email.cert);
    }
};

// The signer is found from its issuing intermediate's name and also from the root's name, which
// the rows expect through the chain. Nothing in "My" is found for the TSA's name.
TEST_F(client_certificate_test, the_automatic_pick_follows_the_issuer_list) {
    auto const my = pki::cert_store::open_system(L"My");
    struct row {
        X509_NAME const* issuer;
        std::optional<std::string> found;
    };
    for (auto const& c : {
             row{X509_get_subject_name(hierarchy().intermediate.x509()), thumb(hierarchy().signer)},
             row{X509_get_subject_name(hierarchy().root.x509()), thumb(hierarchy().signer)},
             row{X509_get_subject_name(hierarchy().tsa.x509()), std::nullopt},
         }) {
        // The issuer list here holds a single DER-encoded name.
        auto const found = pki::find_by_issuer(my, {der_name(c.issuer)});
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->thumbprint(), std::wstring(c.found->begin(), c.found->end()));
        }
    }
    // An empty issuer list finds nothing, rather than accepting any certificate.
    EXPECT_FALSE(pki::find_by_issuer(my, {}).has_value());
}

// An HTTPS authority that demands a client certificate: the first attempt fails with the
// demand, the second goes without a certificate, then come the preselected certificate, the
// one picked from the server's issuer list, the one the user picks, and then the question
// whether to retry, whose Retry lets the user pick again and whose Cancel ends the request.
TEST_F(client_certificate_test, the_certificate_choices_follow_one_another) {
    // An empty thumbprint stands for an attempt made without a certificate.
    std::string const none;
    std::string const signer = thumb(hierarchy().signer);
    std::string const other = thumb(outsider());
    struct row {
        char const* name;
        std::optional<pki::certificate> preselected;
        std::vector<std::string> accepted;
        std::vector<std::optional<pki::certificate>> picks;
        std::vector<bool> retry_answers;
        std::vector<std::string> presented;
        int selections;
        std::size_t questions;
        bool succeeds;
    };
    // Trace of "question answered retry". The first two attempts carry none. The automatic pick
    // offers signer and is refused, since only other is accepted. The selector's first pick,
    // signer, is refused again. The question is answered Retry, and the second pick, other,
    // succeeds. That gives 2 selections and 1 question.
    for (auto const& c : {
             row{"preselected",
                 hierarchy().signer.cert,
                 {signer},
                 {},
                 {},
                 {none, none, signer},
                 0,
                 0,
                 true},
             row{"automatic", std::nullopt, {signer}, {}, {}, {none, none, signer}, 0, 0, true},
             row{"dialog",
                 std::nullopt,
                 {other},
                 {outsider().cert},
                 {},
                 {none, none, signer, other},
                 1,
                 0,
                 true},
             row{"question answered retry",
                 std::nullopt,
                 {other},
                 {hierarchy().signer.cert, outsider().cert},
                 {true},
                 {none, none, signer, signer, other},
                 2,
                 1,
                 true},
             row{"question answered cancel",
                 outsider().cert,
                 {"nobody"},
                 {outsider().cert},
                 {false},
                 {none, none, other, signer, other},
                 1,
                 1,
                 false},
         }) {
        // Labels every failure below with the row's name.
        SCOPED_TRACE(c.name);
        testing::test_tsa_server server{{.https = true,
                                         .require_client_certificate = true,
                                         .accepted_client_certificates = c.accepted}};
        // The fixture outlives each loop turn, so all recorded state and scripted answers are
        // reset per row.
        selections = 0;
        selection_purposes.clear();
        selector_answers = c.picks;
        retry_texts.clear();
        retry_answers = c.retry_answers;
        issuers_seen.clear();
        auto r = make_request(server.url());
        if (c.preselected) {
            // Set before send, so the preselected certificate is the first one presented after the
            // two attempts without a certificate.
            r.set_preselected_certificate(pki::client_certificate_of(*c.preselected));
        }
        if (c.succeeds) {
            auto stream = r.send(content_type, request_body());
            EXPECT_EQ(read_all(stream), server.replies().at(0));
        } else {
            // The cancel row ends with the secure-failure code, its details being that code's
            // system text.
            auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
            EXPECT_EQ(error.code(), error_code::winhttp_secure_failure);
            EXPECT_EQ(error.details(), system_error_text(error_code::winhttp_secure_failure));
        }
        EXPECT_EQ(server.client_certificates(), c.presented);
        EXPECT_EQ(selections, c.selections);
        // The user is told what the certificate is for.
        EXPECT_EQ(selection_purposes,
                  std::vector<std::wstring>(static_cast<std::size_t>(c.selections),
                                            L"HTTPS client authentication"));
        ASSERT_EQ(retry_texts.size(), c.questions);
        if (c.questions > 0) {
            // The retry question shows the system text of the secure failure.
            EXPECT_EQ(retry_texts[0], system_error_text(error_code::winhttp_secure_failure));
        }
        // The getter is given the server's issuer list: the test intermediate only.
        for (auto const& issuers : issuers_seen) {
            ASSERT_TRUE(issuers.has_value());
            ASSERT_EQ(issuers->size(), 1u);
            EXPECT_EQ(issuers->front(),
                      der_name(X509_get_subject_name(hierarchy().intermediate.x509())));
        }
    }
}

// Without a certificate getter (the transport's own default), a demand the preselected
// certificate did not satisfy fails at once: the transport knows no certificate stores.
TEST_F(client_certificate_test, a_request_without_a_getter_has_no_other_certificate) {
    // The request is built directly rather than through `make_request`, so no certificate getter
    // is installed.
    testing::test_tsa_server server{{.https = true, .require_client_certificate = true}};
    utils::url const parsed{server.url()};
    request r{connection{make_session(), parsed.host_name(), parsed.port()}, L"POST", parsed.path(),
              L"application/timestamp-reply", flag_secure};
    auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
    EXPECT_EQ(error.message(), L"Error using client certificate");
    EXPECT_EQ(error.code(), error_code::winhttp_client_auth_cert_needed);
    // The selector was never consulted.
    EXPECT_EQ(selections, 0);
}

} // namespace
} // namespace talvora::data::http
