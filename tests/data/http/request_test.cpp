#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/error/error_codes.hpp"

#include <gtest/gtest.h>

namespace talvora::data::http {
namespace {

using testing::read_all;
using testing::request_body_octets;
using testing::tsa_answer;

class request_test : public testing::http_fixture {};

std::wstring const content_type = L"Content-Type: application/timestamp-query\r\n";

octet_buffer request_body() {
    return octet_buffer{std::string_view{request_body_octets()}};
}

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
    EXPECT_EQ(credentials_prompts + selections + static_cast<int>(retry_texts.size()), 0);
}

// Statuses that end the loop as a response, and error statuses that are raised only after the
// silent retries (the automatic pick counts as done when three attempts remain).
TEST_F(request_test, statuses_end_the_loop_or_raise_after_the_silent_retries) {
    struct row {
        tsa_answer answer;
        std::uint32_t raised_status; // 0: the body is the response
        std::size_t attempts;
        std::string body;
    };
    for (auto const& c : {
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
                EXPECT_EQ(error.details(), std::wstring(c.body.begin(), c.body.end()));
            }
        }
        EXPECT_EQ(server.requests().size(), c.attempts) << static_cast<int>(c.answer);
    }
}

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
        auto r = make_request(c.url);
        auto const error = testing::raised_by([&] { r.send(content_type, request_body()); });
        EXPECT_EQ(error.message(), L"Error sending HTTP request");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(selections, 0);
    }
}

TEST_F(request_test, the_requests_of_a_batch_share_one_kept_alive_connection) {
    testing::test_tsa_server server;
    utils::url const parsed{server.url()};
    connection const shared{make_session(), parsed.host_name(), parsed.port()};
    for (int i = 0; i < 5; ++i) {
        request r{shared, L"POST", parsed.path(), L"application/timestamp-reply", 0};
        auto stream = r.send(content_type, request_body());
        EXPECT_FALSE(read_all(stream).empty());
    }
    EXPECT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(request_test, a_reply_cut_short_fails_while_reading_the_body) {
    testing::test_tsa_server server;
    server.set_default_answer(tsa_answer::cut_mid_reply);
    auto r = make_request(server.url());
    auto stream = r.send(content_type, request_body());
    auto const error = testing::raised_by([&] { read_all(stream); });
    EXPECT_EQ(error.message(), L"Error getting HTTP data");
    EXPECT_EQ(error.code(), error_code::winhttp_connection_error);
}

TEST_F(request_test, https_checks_the_server_certificate_against_root) {
    testing::test_tsa_server trusted{{.https = true}};
    auto ok = make_request(trusted.url());
    auto stream = ok.send(content_type, request_body());
    EXPECT_EQ(read_all(stream), trusted.replies().at(0));

    // A failed check is final: no client certificate is offered, nobody is asked.
    testing::test_tsa_server untrusted{{.https = true, .untrusted_server_certificate = true}};
    auto refused = make_request(untrusted.url());
    auto const error = testing::raised_by([&] { refused.send(content_type, request_body()); });
    EXPECT_EQ(error.message(), L"Error sending HTTP request");
    EXPECT_EQ(error.code(), 12045u);
    EXPECT_TRUE(untrusted.requests().empty());
    EXPECT_EQ(selections + static_cast<int>(retry_texts.size()), 0);
}

TEST_F(request_test, a_stream_of_a_request_that_never_got_a_response_cannot_be_read) {
    testing::test_tsa_server server;
    auto r = make_request(server.url());
    result_stream stream{r.holder()};
    auto buffer = octet_buffer::of_size(16);
    auto const error = testing::raised_by([&] { stream.read(buffer); });
    EXPECT_EQ(error.message(), L"Error getting HTTP data size");
    EXPECT_EQ(error.code(), 12019u);
}

} // namespace
} // namespace talvora::data::http
