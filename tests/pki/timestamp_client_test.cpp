#include "data/http/http_fixture.hpp"
#include "support/raised_by.hpp"
#include "talvora/detail/openssl_ts_handles.hpp"
#include "talvora/pki/timestamp_client.hpp"
#include "talvora/pki/tsp.hpp"

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::tsa_answer;

using detail::ts_req_ptr;

class timestamp_client_test : public testing::http_fixture {
protected:
    static timestamp_client make_client(std::wstring const& url) {
        timestamp_client client{url};
        client.session().set_timeouts({.resolve = std::chrono::seconds{2},
                                       .connect = std::chrono::seconds{2},
                                       .send = std::chrono::seconds{3},
                                       .receive = std::chrono::seconds{3}});
        return client;
    }

    static hash sha1_of(std::string_view text) {
        auto const context = acquire();
        auto h = sha1_hash(context);
        add(h, {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
        return h;
    }

    static std::string reply_of(timestamp_client const& client, std::string_view text) {
        auto stream = client.request_timestamp(sha1_of(text), acquire());
        return testing::read_all(stream);
    }
};

// The request as OpenSSL reads it: version 1, the SHA-1 imprint with a NULL parameter, a
// nonce, certReq; sent with the request's content type to the URL's path and query.
TEST_F(timestamp_client_test, posts_the_request_for_the_hash) {
    testing::test_tsa_server server;
    auto const client = make_client(server.url("/stamp?tenant=7"));
    auto const reply = reply_of(client, "abc");
    EXPECT_EQ(reply, server.replies().at(0));

    auto const seen = server.requests().at(0);
    EXPECT_EQ(seen.target, "/stamp?tenant=7");
    EXPECT_EQ(seen.content_type, "application/timestamp-query");
    EXPECT_EQ(seen.accept, "application/timestamp-reply");
    std::string const& body = seen.body;
    std::string const imprint_start{"\x02\x01\x01\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a"
                                    "\x05\x00\x04\x14\xa9\x99\x3e\x36",
                                    22};
    EXPECT_EQ(body.substr(2, imprint_start.size()), imprint_start);
    EXPECT_TRUE(body.ends_with("\x01\x01\xff"));

    auto const* in = reinterpret_cast<unsigned char const*>(body.data());
    ts_req_ptr const parsed{d2i_TS_REQ(nullptr, &in, static_cast<long>(body.size()))};
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(TS_REQ_get_version(parsed.get()), 1);
    EXPECT_EQ(TS_REQ_get_cert_req(parsed.get()), 1);
    ASSERT_NE(TS_REQ_get_nonce(parsed.get()), nullptr);
    EXPECT_EQ(in, reinterpret_cast<unsigned char const*>(body.data() + body.size()));
}

TEST_F(timestamp_client_test, every_request_has_a_fresh_nonce_over_one_connection) {
    testing::test_tsa_server server;
    auto const client = make_client(server.url());
    reply_of(client, "one");
    reply_of(client, "two");
    auto const seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    auto const nonce = [](std::string const& body) { return body.substr(2 + 3 + 35); };
    EXPECT_NE(nonce(seen[0].body), nonce(seen[1].body));
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(timestamp_client_test, https_authorities_are_asked_over_tls) {
    testing::test_tsa_server server{{.https = true}};
    auto const client = make_client(server.url());
    auto const reply = reply_of(client, "abc");
    EXPECT_EQ(reply, server.replies().at(0));
}

TEST_F(timestamp_client_test, a_url_that_is_not_http_is_refused) {
    auto const error = testing::raised_by([] { timestamp_client{L"ftp://tsa.invalid/"}; });
    EXPECT_EQ(error.message(), L"Error parsing url");
}

// The PDF signer reads the reply at once and requires status 0.
TEST_F(timestamp_client_test, only_a_granted_reply_passes_the_check) {
    struct row {
        tsa_answer answer;
        int status;
        std::wstring failure; // empty: passes
    };
    for (auto const& c : {row{tsa_answer::grant, 0, L""},
                          row{tsa_answer::grant_with_mods, 1, L"Granted with a coarser accuracy"},
                          row{tsa_answer::reject, 2, L"The time source is not available"}}) {
        testing::test_tsa_server server;
        server.set_default_answer(c.answer);
        auto const client = make_client(server.url());
        auto stream = client.request_timestamp(sha1_of("abc"), acquire());
        auto const data = tsp::tsa_response_reader(stream);
        EXPECT_EQ(data->status, c.status);
        EXPECT_EQ(data->signed_message.has_value(), c.status != 2);
        if (c.failure.empty()) {
            EXPECT_NO_THROW(tsp::check_tsa_response(*data));
            continue;
        }
        try {
            tsp::check_tsa_response(*data);
            ADD_FAILURE() << "status " << c.status << " passed";
        } catch (detailed_runtime_error const& error) {
            EXPECT_EQ(error.message(), L"Timestamp Authority response failure");
            EXPECT_EQ(error.details(), c.failure);
        }
    }
}

} // namespace
} // namespace talvora::pki
