/*
 * Tests the HTTP authentication path in two layers. The first layer covers the pure helpers that
 * pick a scheme from a mask of offered schemes and read the realm from a challenge header. The
 * second sends whole requests to a local test timestamp server that demands Basic, Digest or both.
 * The fixture's scripted credentials prompt counts its calls and records the challenge it was
 * shown, so each test sets `credentials_answers`, sends, and then compares the counters and the
 * Authorization headers the server saw. The last tests drive `run_credentials_step` and
 * `credential_chars` directly.
 */
#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/data/http/auth_challenge.hpp"
#include "talvora/data/http/client_cred_target.hpp"
#include "talvora/data/http/handles.hpp"
#include "talvora/error/error_codes.hpp"

#include <gtest/gtest.h>

namespace talvora::data::http {
namespace {

using testing::read_all;
using testing::tsa_auth;

// Gives each TEST_F the fixture's scripted prompts, temporary stores and trusted test root.
class auth_test : public testing::http_fixture {};

// Passed as the extra headers of every send; the trailing CRLF ends the header line.
std::wstring const content_type = L"Content-Type: application/timestamp-query\r\n";

// A new buffer on each call, filled from the DER TimeStampReq that `request_body_octets` builds
// once.
octet_buffer request_body() {
    return octet_buffer{std::string_view{testing::request_body_octets()}};
}

// Each mask keeps the weaker schemes beside the stronger one, so the result shows which one wins:
// basic|ntlm|digest gives ntlm. A mask of 0 gives none.
TEST(auth_scheme_choice, prefers_negotiate_ntlm_passport_digest_basic) {
    using enum auth_scheme;
    // ORs any number of scheme values into one 32-bit mask with a fold expression.
    auto const bits = [](auto... s) { return (static_cast<std::uint32_t>(s) | ...); };
    EXPECT_EQ(choose_auth_scheme(bits(basic, digest, negotiate)), negotiate);
    EXPECT_EQ(choose_auth_scheme(bits(basic, ntlm, digest)), ntlm);
    EXPECT_EQ(choose_auth_scheme(bits(basic, passport, digest)), passport);
    EXPECT_EQ(choose_auth_scheme(bits(basic, digest)), digest);
    EXPECT_EQ(choose_auth_scheme(bits(basic)), basic);
    EXPECT_EQ(choose_auth_scheme(0), none);
}

// The rows cover a scheme and parameter name matched in any case with spaces around '=', quoted
// values holding commas or backslash escapes, token values ending at a comma, and non-ASCII text.
// Nothing is found for another scheme, a longer name that merely starts with the scheme, a missing
// realm, an unclosed quote or an empty header.
TEST(challenge_realm, is_read_from_the_challenge_of_the_scheme_asked_for) {
    struct row {
        std::string_view header;
        std::string_view scheme;
        std::optional<std::string> realm;
    };
    for (auto const& c : {
             row{R"(Basic realm="Talvora test TSA")", "Basic", "Talvora test TSA"},
             row{R"(basic REALM = "case, spaces")", "Basic", "case, spaces"},
             row{R"(Digest nonce="a,b", realm="tsa@example.org", qop="auth")", "Digest",
                 "tsa@example.org"},
             row{R"(Basic realm="say \"hi\" \\ there")", "Basic", R"(say "hi" \ there)"},
             row{R"(Basic realm=token-realm, charset="UTF-8")", "Basic", "token-realm"},
             row{R"(Basic realm="Žilina časovač")", "Basic", "Žilina časovač"},
             row{R"(Digest realm="other scheme")", "Basic", std::nullopt},
             row{R"(Basicx realm="longer name")", "Basic", std::nullopt},
             row{R"(Basic charset="UTF-8")", "Basic", std::nullopt},
             row{R"(Basic realm="never closed)", "Basic", std::nullopt},
             row{"Negotiate", "Negotiate", std::nullopt},
             row{"", "Basic", std::nullopt},
         }) {
        // Streaming the header names the failing row.
        EXPECT_EQ(challenge_realm(c.header, c.scheme), c.realm) << c.header;
    }
}

// A server answering 401 until credentials arrive: the prompt is shown once, with buffers of
// 255 characters, told the server, its realm and the scheme, which is the preferred one the
// server offered.
TEST_F(auth_test, a_401_is_answered_with_the_typed_credentials_once) {
    // `used_scheme` keeps its trailing space so it matches only the scheme word at the start of
    // the Authorization header.
    struct row {
        tsa_auth offered;
        std::string used_scheme;
        auth_scheme scheme;
    };
    // The third row offers both schemes and expects Digest, the preferred of the two.
    for (auto const& c : {row{tsa_auth::basic, "Basic ", auth_scheme::basic},
                          row{tsa_auth::digest, "Digest ", auth_scheme::digest},
                          row{tsa_auth::basic_and_digest, "Digest ", auth_scheme::digest}}) {
        // A new server per row, so its request log holds only this row's traffic.
        testing::test_tsa_server server{{.authentication = c.offered}};
        // The fixture lives across loop turns, so the count is reset by hand.
        credentials_prompts = 0;
        credentials_answers = {std::pair{std::wstring{L"tsa-user"}, std::wstring{L"tsa-secret"}}};
        auto r = make_request(server.url());
        auto stream = r.send(content_type, request_body());

        EXPECT_EQ(read_all(stream), server.replies().at(0));
        EXPECT_EQ(credentials_prompts, 1);
        // 256 is the storage size: 255 characters and a terminator, as the fixed_secret test
        // shows.
        EXPECT_EQ(credentials_capacity, 256u);
        EXPECT_EQ(last_challenge.scheme, c.scheme);
        EXPECT_EQ(last_challenge.realm, L"Talvora test TSA");
        // The challenge names the server without the "/tsr" path, so appending that path gives the
        // URL back.
        EXPECT_EQ(last_challenge.server + L"/tsr", server.url());
        auto const seen = server.requests();
        // The first request goes out without credentials; only the answer to the 401 carries them.
        EXPECT_TRUE(seen.front().authorization.empty());
        EXPECT_TRUE(seen.back().authorization.starts_with(c.used_scheme))
            << seen.back().authorization;
    }
}

// A cancelled prompt ends the request with the prompt's code: the user is not asked again.
TEST_F(auth_test, a_cancelled_prompt_ends_the_request) {
    // No answers are scripted, so the prompt returns `error_code::cancelled` on its first turn.
    testing::test_tsa_server server{{.authentication = tsa_auth::basic}};
    auto r = make_request(server.url());
    auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
    EXPECT_EQ(error.message(), L"Error querying username and password");
    EXPECT_EQ(error.code(), error_code::cancelled);
    EXPECT_EQ(credentials_prompts, 1);
    // A single request reached the server: nothing is retried after the cancel.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(auth_test, wrong_credentials_are_asked_for_again) {
    testing::test_tsa_server server{{.authentication = tsa_auth::basic}};
    // The first pair is refused, which prompts a second time; the second pair is accepted, giving
    // two prompts.
    credentials_answers = {std::pair{std::wstring{L"tsa-user"}, std::wstring{L"wrong"}},
                           std::pair{std::wstring{L"tsa-user"}, std::wstring{L"tsa-secret"}}};
    auto r = make_request(server.url());
    auto stream = r.send(content_type, request_body());
    EXPECT_EQ(read_all(stream), server.replies().at(0));
    EXPECT_EQ(credentials_prompts, 2);
}

// Credentials the server refused are not sent again: a prompt that gives the same ones (as
// one answering from a file or a variable does) ends the request with the server's 401.
TEST_F(auth_test, credentials_the_server_refused_are_not_sent_again) {
    for (auto const offered : {tsa_auth::basic, tsa_auth::digest}) {
        testing::test_tsa_server server{{.authentication = offered}};
        credentials_prompts = 0;
        auto const wrong = std::pair{std::wstring{L"tsa-user"}, std::wstring{L"wrong"}};
        // Three identical wrong pairs, but only two prompts happen: the second answer repeats
        // refused credentials, so the request ends without sending them.
        credentials_answers = {wrong, wrong, wrong};
        auto r = make_request(server.url());
        try {
            r.send(content_type, request_body());
            ADD_FAILURE() << "refused credentials were accepted";
        } catch (http_error const& error) {
            EXPECT_EQ(error.message(),
                      L"The server refused the user name and password (HTTP status 401)");
            EXPECT_EQ(error.status(), 401u);
            EXPECT_EQ(error.details(), L"Authorization required");
        }
        EXPECT_EQ(credentials_prompts, 2);
        auto const seen = server.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(seen.front().authorization.empty());
        // With Basic there are two requests; Digest may need one more round trip for a fresh
        // challenge, hence an upper bound.
        EXPECT_LE(seen.size(), 3u); // Digest asks for its challenge once more
    }
}

// The buffers of the credentials step are zero afterwards, whether the target took the
// credentials, refused them, or the dialog failed.
TEST_F(auth_test, the_credential_buffers_are_zero_after_the_step) {
    // The server is used only to build a request whose holder the targets below need.
    testing::test_tsa_server server;
    auto r = make_request(server.url());
    http_client_cred_target const usable{r.holder(), auth_target::server, auth_scheme::basic};
    // A target for passport with a challenge for basic; the row using it expects the step to
    // raise.
    http_client_cred_target const unusable{r.holder(), auth_target::server, auth_scheme::passport};
    auth_challenge const challenge{L"http://127.0.0.1", L"tests", auth_scheme::basic};
    // Checks that the buffers reach the dialog zeroed even though the caller filled them with
    // "stale", then fills the user buffer to its full 255 characters.
    auto const typing = [](auth_challenge const&, credential_chars& user,
                           credential_chars& password) {
        EXPECT_TRUE(user.is_zero());
        EXPECT_TRUE(password.is_zero());
        user.assign(std::wstring(255, L'u'));
        password.assign(L"pässword");
    };
    // Writes partial input before throwing, so clearing must also happen when the dialog fails.
    auto const failing = [](auth_challenge const&, credential_chars& user, credential_chars&) {
        user.assign(L"half typed");
        throw winapi_error{L"Error querying username and password", error_code::cancelled};
    };
    struct row {
        credentials_dialog dialog;
        http_client_cred_target const* target;
        bool raises;
    };
    // Three rows: the target takes the credentials, the target refuses them, and the dialog
    // throws.
    for (auto const& c :
         {row{typing, &usable, false}, row{typing, &unusable, true}, row{failing, &usable, true}}) {
        credential_chars user;
        credential_chars password;
        user.assign(L"stale");
        password.assign(L"stale");
        bool raised = false;
        try {
            // Two of the rows end in `winapi_error`; the buffers are checked in every case.
            run_credentials_step(c.dialog, challenge, *c.target, user, password);
        } catch (winapi_error const&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_TRUE(user.is_zero());
        EXPECT_TRUE(password.is_zero());
    }
}

// Assigning 300 characters returns false and keeps 255, followed by a terminator at index 255; a
// short string fits and returns true; `clear` leaves every element zero.
TEST(fixed_secret, keeps_at_most_its_capacity_and_a_terminator) {
    credential_chars secret;
    EXPECT_EQ(secret.storage_size(), 256u);
    EXPECT_FALSE(secret.assign(std::wstring(300, L'x')));
    EXPECT_EQ(secret.view().size(), 255u);
    EXPECT_EQ(secret.data()[255], L'\0');
    EXPECT_TRUE(secret.assign(L"short"));
    EXPECT_EQ(secret.view(), L"short");
    secret.clear();
    EXPECT_TRUE(secret.is_zero());
}

} // namespace
} // namespace talvora::data::http
