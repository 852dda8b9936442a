/*
 * Tests timestamp_client against a local test TSA server that records each request and the bytes
 * it replied with. The fixture builds clients with short timeouts and hashes text with SHA-1, so
 * each test can compare what the client sent and got back with what the server logged. The tests
 * cover the request's encoding, a fresh nonce on one reused connection, TLS, the refusal of a
 * non-HTTP URL and the sorting of replies into those returned with their status and those refused
 * with a reason. The last test passes granted and non-granted replies through the tsp checks that
 * the PDF signer uses.
 */
#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/detail/openssl_ts_handles.hpp"
#include "talvora/pki/timestamp_client.hpp"
#include "talvora/pki/tsp.hpp"
#include "talvora/utils/utf.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::tsa_answer;

using detail::ts_req_ptr;

// Each test starts its own test_tsa_server, so the requests and replies a test reads are only its
// own.
class timestamp_client_test : public testing::http_fixture {
protected:
    static timestamp_client make_client(std::wstring const& url) {
        timestamp_client client{url};
        // Short timeouts turn a stuck server into a failed test within seconds instead of a hang.
        client.session().set_timeouts({.resolve = std::chrono::seconds{2},
                                       .connect = std::chrono::seconds{2},
                                       .send = std::chrono::seconds{3},
                                       .receive = std::chrono::seconds{3}});
        return client;
    }

    static hash sha1_of(std::string_view text) {
        // The hash is built on a freshly acquired context; request_timestamp is given another
        // acquire() of its own.
        auto const context = acquire();
        auto h = sha1_hash(context);
        add(h, {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
        return h;
    }

    static std::string reply_of(timestamp_client const& client, std::string_view text) {
        // Gives the reply's raw bytes as a string, so they can be compared with what the server
        // sent.
        return std::string{client.request_timestamp(sha1_of(text), acquire()).octets.as_chars()};
    }
};

// The request as OpenSSL reads it: version 1, the SHA-1 imprint with a NULL parameter, a
// nonce, certReq; sent with the request's content type to the URL's path and query.
TEST_F(timestamp_client_test, posts_the_request_for_the_hash) {
    testing::test_tsa_server server;
    // The path and query must reach the server unchanged as the request target.
    auto const client = make_client(server.url("/stamp?tenant=7"));
    auto const reply = reply_of(client, "abc");
    EXPECT_EQ(reply, server.replies().at(0));

    auto const seen = server.requests().at(0);
    EXPECT_EQ(seen.target, "/stamp?tenant=7");
    EXPECT_EQ(seen.content_type, "application/timestamp-query");
    EXPECT_EQ(seen.accept, "application/timestamp-reply");
    std::string const& body = seen.body;
    // The length of 22 is given explicitly because the literal holds a zero byte, which would
    // otherwise end the string early.
    std::string const imprint_start{"\x02\x01\x01\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a"
                                    "\x05\x00\x04\x14\xa9\x99\x3e\x36",
                                    22};
    // The comparison starts at offset 2, which skips the body's first two bytes.
    EXPECT_EQ(body.substr(2, imprint_start.size()), imprint_start);
    EXPECT_TRUE(body.ends_with("\x01\x01\xff"));

    auto const* in = reinterpret_cast<unsigned char const*>(body.data());
    // d2i_TS_REQ moves in forward over the bytes it decodes, and the ownership of the parsed
    // request passes to ts_req_ptr.
    ts_req_ptr const parsed{d2i_TS_REQ(nullptr, &in, static_cast<long>(body.size()))};
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(TS_REQ_get_version(parsed.get()), 1);
    EXPECT_EQ(TS_REQ_get_cert_req(parsed.get()), 1);
    ASSERT_NE(TS_REQ_get_nonce(parsed.get()), nullptr);
    // in stopping exactly at the end means the body holds no trailing bytes after the request.
    EXPECT_EQ(in, reinterpret_cast<unsigned char const*>(body.data() + body.size()));
}

TEST_F(timestamp_client_test, every_request_has_a_fresh_nonce_over_one_connection) {
    testing::test_tsa_server server;
    auto const client = make_client(server.url());
    // Both requests use the same client, and so the same session.
    reply_of(client, "one");
    reply_of(client, "two");
    auto const seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // Compares everything from byte 40 (2 + 3 + 35) on, so two requests for different text must
    // still differ in that tail.
    auto const nonce = [](std::string const& body) { return body.substr(2 + 3 + 35); };
    EXPECT_NE(nonce(seen[0].body), nonce(seen[1].body));
    // One connection for two requests shows the session kept the connection open and reused it.
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(timestamp_client_test, https_authorities_are_asked_over_tls) {
    // The same checks as the plain HTTP case, with the server speaking TLS.
    testing::test_tsa_server server{{.https = true}};
    auto const client = make_client(server.url());
    auto const reply = reply_of(client, "abc");
    EXPECT_EQ(reply, server.replies().at(0));
}

TEST_F(timestamp_client_test, a_url_that_is_not_http_is_refused) {
    // The constructor itself raises for the ftp scheme, before any request is made.
    auto const error = testing::raised_by([] { timestamp_client{L"ftp://tsa.invalid/"}; });
    EXPECT_EQ(error.message(), L"Error parsing url");
}

// Replies that answer the request come back with their status, refusals too; every other
// reply is refused with a reason, so that nobody keeps it.
TEST_F(timestamp_client_test, only_replies_that_answer_the_request_come_back) {
    struct row {
        tsa_answer answer;
        // For accepted rows, the status the reply must carry: 0 granted, 1 granted with mods, 2
        // rejected.
        int status;           // -1: refused
        std::wstring message; // of the refusal
        std::wstring details; // its beginning
    };
    std::wstring const not_a_reply = L"The timestamp authority's reply is not a timestamp reply";
    std::wstring const other_request = L"The timestamp authority's reply answers another request";
    for (auto const& c : {
             row{tsa_answer::grant, 0, L"", L"Timestamp granted"},
             row{tsa_answer::grant_with_mods, 1, L"",
                 L"Timestamp granted with mods: Granted with a coarser accuracy"},
             row{tsa_answer::reject, 2, L"",
                 L"Timestamp rejected: The time source is not available"},
             row{tsa_answer::garbage, -1, not_a_reply, L"Error decoding ASN1 data"},
             row{tsa_answer::html_page, -1, not_a_reply, L"Error decoding ASN1 data"},
             row{tsa_answer::other_imprint, -1, other_request,
                 L"Its token is for other data or another hash algorithm"},
             row{tsa_answer::other_nonce, -1, other_request,
                 L"Its token carries another nonce than the request."},
             row{tsa_answer::bad_signature, -1, L"The timestamp authority's token is not valid",
                 L"Error verifying message signature"},
             row{tsa_answer::other_content_type, -1,
                 L"The timestamp authority's token is not valid",
                 L"Its token holds other content than timestamp information."},
             row{tsa_answer::oversized, -1, L"The timestamp authority's reply is too large",
                 L"Replies larger than 16 MiB are refused."},
         }) {
        // Tags any failure with the answer's number, since every row runs the same checks.
        SCOPED_TRACE(static_cast<int>(c.answer));
        testing::test_tsa_server server;
        // The default answer applies to every request that this server receives.
        server.set_default_answer(c.answer);
        auto const client = make_client(server.url());
        if (c.status >= 0) {
            auto const reply = client.request_timestamp(sha1_of("abc"), acquire());
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.status_text, c.details);
            // An accepted reply, a rejection included, comes back as the exact bytes the server
            // sent.
            EXPECT_EQ(std::string{reply.octets.as_chars()}, server.replies().at(0));
            continue;
        }
        // A refusal must raise detailed_runtime_error; any other exception escapes the loop and
        // fails the test.
        try {
            client.request_timestamp(sha1_of("abc"), acquire());
            ADD_FAILURE() << "the reply came back";
        } catch (detailed_runtime_error const& error) {
            EXPECT_EQ(error.message(), c.message);
            // Only the start of the details is fixed, since a reason may be followed by more text.
            EXPECT_TRUE(error.details().starts_with(c.details))
                << utils::wide_to_utf8(error.details());
        }
    }
}

// A token without certificates holds when the user's stores have its signer, as it does
// at verification.
TEST_F(timestamp_client_test, a_token_without_certificates_needs_its_signer_in_a_store) {
    testing::test_tsa_server server;
    // The server's tokens then carry no certificates, so the client must find the signer
    // elsewhere.
    server.set_default_answer(tsa_answer::without_certificates);
    auto const client = make_client(server.url());
    auto const unknown = [&] {
        try {
            client.request_timestamp(sha1_of("abc"), acquire());
        } catch (detailed_runtime_error const& error) {
            return error.message();
        }
        return std::wstring{};
    }();
    // The first request fails because no store yet holds the TSA's certificate.
    EXPECT_EQ(unknown, L"The timestamp authority's token is not valid");

    // Adds the TSA's certificate to the CA store; the same client and server then give a granted
    // reply.
    cert_store::open_system(L"CA").add(testing::hierarchy().tsa.cert);
    EXPECT_EQ(client.request_timestamp(sha1_of("abc"), acquire()).status, 0);
}

// The PDF signer reads a reply with its own reader and requires status 0.
TEST_F(timestamp_client_test, only_a_granted_reply_passes_the_check) {
    struct row {
        tsa_answer answer;
        int status;
        std::wstring failure; // empty: passes
    };
    // The client returns all three replies; these checks are what refuse statuses 1 and 2.
    for (auto const& c : {row{tsa_answer::grant, 0, L""},
                          row{tsa_answer::grant_with_mods, 1, L"Granted with a coarser accuracy"},
                          row{tsa_answer::reject, 2, L"The time source is not available"}}) {
        testing::test_tsa_server server;
        server.set_default_answer(c.answer);
        auto const client = make_client(server.url());
        auto const reply = client.request_timestamp(sha1_of("abc"), acquire());
        auto const data = tsp::tsa_response_reader(reply.octets);
        EXPECT_EQ(data->status, c.status);
        // Status 2 carries no signed message; statuses 0 and 1 carry one.
        EXPECT_EQ(data->signed_message.has_value(), c.status != 2);
        if (c.failure.empty()) {
            EXPECT_NO_THROW(tsp::check_tsa_response(*data));
            EXPECT_NO_THROW(tsp::require_granted(reply));
            continue;
        }
        // Both check functions must refuse the same statuses, with the same message and details
        // that end in the authority's own status text.
        for (auto const& check : std::vector<std::function<void()>>{
                 [&] { tsp::check_tsa_response(*data); }, [&] { tsp::require_granted(reply); }}) {
            try {
                check();
                ADD_FAILURE() << "status " << c.status << " passed";
            } catch (detailed_runtime_error const& error) {
                EXPECT_EQ(error.message(), L"Timestamp Authority response failure");
                EXPECT_TRUE(error.details().ends_with(c.failure));
            }
        }
    }
}

} // namespace
} // namespace talvora::pki
