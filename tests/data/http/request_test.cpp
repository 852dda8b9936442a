/*
 * Tests the HTTP send loop against a local test timestamp server. Each test builds a request
 * through the fixture's make_request, or builds the session and connection by hand. It then sends
 * a timestamp query and checks three things: what the server recorded, what the result stream
 * yields and which error is raised. The fixture's counters credentials_prompts, selections,
 * retry_texts and issuers_seen are asserted to be zero or empty wherever the loop must ask nobody
 * and take no certificate step. Errors are caught with raised_by or with a try/catch on
 * http_error, and their message, code and details are compared.
 */
#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/utils/cancellation.hpp"
#include "talvora/utils/utf.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace talvora::data::http {
namespace {

using testing::read_all;
using testing::request_body_octets;
using testing::tsa_answer;

// An empty subclass, so the TEST_F tests below share http_fixture's setup and counters.
class request_test : public testing::http_fixture {};

// A whole header line including its CRLF terminator; the server still records the bare media type,
// as the first test checks.
std::wstring const content_type = L"Content-Type: application/timestamp-query\r\n";

// Gives a fresh buffer of the fixture's query octets for each send, so every attempt starts from
// the same bytes that the server-side body check compares against.
octet_buffer request_body() {
    return octet_buffer{std::string_view{request_body_octets()}};
}

// A granted reply is the happy path: one POST reaches the server with the URL's path and query as
// its target, the timestamp Content-Type and Accept headers and the exact query bytes, and the
// stream yields the server's first reply.
TEST_F(request_test, a_granted_reply_ends_the_send_after_one_attempt) {
    testing::test_tsa_server server;
    auto r = make_request(server.url("/tsr?policy=1"));
    auto stream = r.send(content_type, request_body());

    auto const body = read_all(stream);
    auto const seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/tsr?policy=1");
    EXPECT_EQ(seen[0].content_type, "application/timestamp-query");
    EXPECT_EQ(seen[0].accept, "application/timestamp-reply");
    EXPECT_EQ(seen[0].body, request_body_octets());
    EXPECT_EQ(body, server.replies().at(0));
    // The sum checks in one assertion that there were no credential prompts, no selections and no
    // retry texts.
    EXPECT_EQ(credentials_prompts + selections + static_cast<int>(retry_texts.size()), 0);
}

// Statuses that end the loop as a response, and error statuses that are raised only after the
// silent retries (the automatic pick counts as done when three attempts remain).
TEST_F(request_test, statuses_end_the_loop_or_raise_after_the_silent_retries) {
    // Each row gives the server's answer, the status expected in http_error (zero when the body
    // comes back as the response instead), the number of requests the server must see and the body
    // text.
    struct row {
        tsa_answer answer;
        std::uint32_t raised_status; // 0: the body is the response
        std::size_t attempts;
        std::string body;
    };
    for (auto const& c : {
             // Proxy authentication ends after a single attempt with its body as the response,
             // while 404 and 500 reach the server 18 times before http_error carries the status
             // and the body.
             row{tsa_answer::proxy_auth, 0, 1, "Proxy authentication required"},
             row{tsa_answer::not_found, 404, 18, "No timestamp service here"},
             row{tsa_answer::server_error, 500, 18, "The timestamp service is out of order"},
         }) {
        testing::test_tsa_server server;
        server.set_default_answer(c.answer);
        auto r = make_request(server.url());
        if (c.raised_status == 0) {
            auto stream = r.send(content_type, request_body());
            EXPECT_EQ(read_all(stream), c.body);
        } else {
            try {
                r.send(content_type, request_body());
                ADD_FAILURE() << "no http_error for " << c.raised_status;
            } catch (http_error const& error) {
                EXPECT_EQ(error.message(), L"HTTP error");
                EXPECT_EQ(error.status(), c.raised_status);
                // The details are the body widened one char at a time, which matches only because
                // these bodies are ASCII.
                EXPECT_EQ(error.details(), std::wstring(c.body.begin(), c.body.end()));
            }
        }
        // Printing the answer as a number tells which row failed.
        EXPECT_EQ(server.requests().size(), c.attempts) << static_cast<int>(c.answer);
    }
}

// Two scripted error answers, then the server's default granted answer: the third request
// succeeds, no error is raised, and the granted reply becomes the stream's content.
TEST_F(request_test, an_error_status_once_is_retried_silently) {
    testing::test_tsa_server server;
    server.script({tsa_answer::server_error, tsa_answer::not_found});
    auto r = make_request(server.url());
    auto stream = r.send(content_type, request_body());
    EXPECT_EQ(read_all(stream), server.replies().at(0));
    EXPECT_EQ(server.requests().size(), 3u);
}

// Failures no further attempt can cure are raised by the first attempt. Names under .invalid
// never resolve; nothing listens on port 1 (an IPv6 address is tried too, so a failure to
// connect shows that its URL was well formed).
TEST_F(request_test, fatal_transport_errors_are_raised_at_once) {
    struct row {
        std::wstring url;
        std::uint32_t code;
    };
    for (auto const& c : {row{L"http://tsa.invalid/tsr", error_code::winhttp_name_not_resolved},
                          row{L"http://127.0.0.1:1/tsr", error_code::winhttp_cannot_connect},
                          row{L"http://[::1]:1/tsr", error_code::winhttp_cannot_connect}}) {
        // No server is started here, so each URL fails at resolution or at connecting.
        auto r = make_request(c.url);
        auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
        EXPECT_EQ(error.message(), L"Error sending HTTP request");
        EXPECT_EQ(error.code(), c.code);
        // A transport failure must not lead to a certificate selection.
        EXPECT_EQ(selections, 0);
    }
}

// Five requests built on one connection object must reach the server over a single connection, so
// the connection is reused rather than opened once per request.
TEST_F(request_test, the_requests_of_a_batch_share_one_kept_alive_connection) {
    testing::test_tsa_server server;
    utils::url const parsed{server.url()};
    connection const shared{make_session(), parsed.host_name(), parsed.port()};
    for (int i = 0; i < 5; ++i) {
        // The trailing 0 is the flags argument; the HTTPS test below passes flag_secure here.
        request r{shared, L"POST", parsed.path(), L"application/timestamp-reply", 0};
        auto stream = r.send(content_type, request_body());
        // Each body is read to its end before the next request is built.
        EXPECT_FALSE(read_all(stream).empty());
    }
    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(server.connections(), 1u);
}

// The server sends a start of its reply, so send returns a stream, but the cut shows up only while
// the body is read, as a connection error.
TEST_F(request_test, a_reply_cut_short_fails_while_reading_the_body) {
    testing::test_tsa_server server;
    server.set_default_answer(tsa_answer::cut_mid_reply);
    auto r = make_request(server.url());
    auto stream = r.send(content_type, request_body());
    auto const error = testing::raised_by([&] { read_all(stream); });
    EXPECT_EQ(error.message(), L"Error getting HTTP data");
    EXPECT_EQ(error.code(), error_code::winhttp_connection_error);
}

TEST_F(request_test, https_checks_the_server_certificate_against_the_trust_source) {
    // This server's certificate is accepted through the fixture's session, so the request
    // succeeds.
    testing::test_tsa_server trusted{{.https = true}};
    auto ok = make_request(trusted.url());
    auto stream = ok.send(content_type, request_body());
    EXPECT_EQ(read_all(stream), trusted.replies().at(0));

    // Without a trust source nothing is trusted.
    utils::url const parsed{trusted.url()};
    // The session is built by hand with only a user agent string, so it lacks whatever trust
    // source make_request sets up.
    session bare{L"Talvora Timestamp client"};
    bare.set_timeouts(short_limits);
    request untrusting{connection{bare, parsed.host_name(), parsed.port()}, L"POST", parsed.path(),
                       L"application/timestamp-reply", flag_secure};
    EXPECT_EQ(testing::raised_by([&] { untrusting.send(content_type, request_body()); }).code(),
              12045u);
    // Only the trusted request reached the server; the refused handshake never delivered one.
    EXPECT_EQ(trusted.requests().size(), 1u);
}

// A failed check of the server's certificate is final: no client certificate is offered,
// nobody is asked, and the error says what was wrong.
TEST_F(request_test, a_server_certificate_that_fails_the_check_ends_the_request) {
    // Each row gives the server options that break one check, the expected code and the text that
    // names what was wrong.
    struct row {
        testing::tsa_server_options server;
        std::uint32_t code;
        std::wstring details;
    };
    for (auto const& c : {
             row{{.https = true, .untrusted_server_certificate = true},
                 12045,
                 L"The server's certificate was issued by an unknown authority."},
             row{{.https = true, .certificate_for_other_host = true},
                 12038,
                 L"The server's certificate does not match the host name \"127.0.0.1\"."},
         }) {
        testing::test_tsa_server server{c.server};
        auto refused = make_request(server.url());
        auto const error = testing::raised_by([&] { refused.send(content_type, request_body()); });
        EXPECT_EQ(error.message(), L"Error sending HTTP request");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.details(), c.details);
        // The check fails during the handshake, so the server never records a request.
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(selections + static_cast<int>(retry_texts.size()), 0);
    }
}

// The HTTPS server answers with a redirect to a plain HTTP server. The redirect is refused with a
// code and text, the HTTPS server sees exactly one request, and the plain one sees none.
TEST_F(request_test, a_redirect_from_https_to_http_is_refused_once) {
    testing::test_tsa_server plain;
    testing::test_tsa_server server{
        {.https = true, .redirect_location = utils::wide_to_utf8(plain.url())}};
    server.set_default_answer(tsa_answer::redirect);
    auto r = make_request(server.url());
    auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
    EXPECT_EQ(error.message(), L"Error receiving HTTP response");
    EXPECT_EQ(error.code(), 12156u);
    EXPECT_EQ(error.details(), L"The server redirected the request to an address of another "
                               L"scheme (such as from https to http); the redirect was refused.");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(plain.requests().empty());
}

// A plain HTTP authority that does not answer: the attempt times out, and that is final. A
// time-out is no certificate demand, so no certificate is chosen or unlocked and nobody is
// asked.
TEST_F(request_test, a_silent_plain_http_server_times_out_without_certificate_steps) {
    testing::test_tsa_server server;
    // The server accepts the request but never answers, so the fixture's short limits end the
    // wait.
    server.set_default_answer(tsa_answer::silence);
    auto r = make_request(server.url());
    int unlocks = 0;
    // The preselected certificate's unlock callback counts its calls and returns a null key; the
    // zero count below shows the key was never unlocked.
    r.set_preselected_certificate({testing::hierarchy().signer.cert.holder(), [&unlocks] {
                                       ++unlocks;
                                       return std::shared_ptr<EVP_PKEY const>{};
                                   }});
    auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
    EXPECT_EQ(error.message(), L"Error receiving HTTP response");
    EXPECT_EQ(error.code(), error_code::winhttp_timeout);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(unlocks, 0);
    EXPECT_EQ(selections + credentials_prompts + static_cast<int>(retry_texts.size()), 0);
    // No issuer list from a certificate demand was seen, because there was none.
    EXPECT_TRUE(issuers_seen.empty());
}

// The limit on the whole exchange ends a reply that keeps trickling in (slowly enough never
// to stall); the limits of each stage would let it run on.
TEST_F(request_test, the_exchange_limit_ends_a_reply_that_never_finishes) {
    testing::test_tsa_server server;
    // The server keeps sending small pieces of its reply, slowly but steadily.
    server.set_default_answer(tsa_answer::trickle);
    auto limits = short_limits;
    // The send and receive stage limits are raised to 30 seconds, so only the one-second exchange
    // limit can end the read within the test.
    limits.send = limits.receive = std::chrono::seconds{30};
    limits.exchange = std::chrono::seconds{1};
    auto r = make_request(server.url(), limits);
    auto stream = r.send(content_type, request_body());
    auto const error = testing::raised_by([&] { read_all(stream); });
    EXPECT_EQ(error.message(), L"Error getting HTTP data");
    EXPECT_EQ(error.code(), error_code::winhttp_timeout);
}

// The thread's cancel token ends a request that waits for its response or its body, with
// the cancel error, long before any time limit.
TEST_F(request_test, cancelling_ends_a_waiting_request) {
    // Stage limits of 20 seconds, so an error after the 300 ms wait can come only from cancelling.
    auto limits = short_limits;
    limits.send = limits.receive = std::chrono::seconds{20};
    // Silence blocks inside send waiting for the response, while trickle gets past send and blocks
    // in read_all, so both waiting points are covered.
    for (auto const answer : {tsa_answer::silence, tsa_answer::trickle}) {
        testing::test_tsa_server server;
        server.set_default_answer(answer);
        auto r = make_request(server.url(), limits);
        utils::cancel_token const token;
        // The scope binds the token to this thread for the request to observe; the jthread cancels
        // after 300 ms and is joined when it leaves scope.
        utils::cancellation_scope const scope{token};
        std::jthread const canceller{[token] {
            std::this_thread::sleep_for(std::chrono::milliseconds{300});
            token.cancel();
        }};
        auto const error = testing::raised_by([&] {
            auto stream = r.send(content_type, request_body());
            read_all(stream);
        });
        EXPECT_EQ(error.message(), L"Action cancelled by user");
        EXPECT_EQ(error.code(), error_code::cancelled);
        // Cancelling ends the single attempt and does not lead to a retry.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST_F(request_test, a_stream_of_a_request_that_never_got_a_response_cannot_be_read) {
    testing::test_tsa_server server;
    auto r = make_request(server.url());
    // The stream is built straight from the request's holder without send, so no response exists
    // and the first read fails at the data-size step.
    result_stream stream{r.holder()};
    auto buffer = octet_buffer::of_size(16);
    auto const error = testing::raised_by([&] { stream.read(buffer); });
    EXPECT_EQ(error.message(), L"Error getting HTTP data size");
    EXPECT_EQ(error.code(), 12019u);
}

} // namespace
} // namespace talvora::data::http
