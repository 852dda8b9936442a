#pragma once

#include "support/test_pki.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A real timestamp authority for tests: an HTTP or HTTPS server on 127.0.0.1 (a free port)
// that answers RFC 3161 requests with OpenSSL's responder and the test hierarchy's TSA
// certificate. It can also misbehave on purpose. It stops when it goes.
namespace talvora::testing {

enum class tsa_answer {
    grant,           // status 0 with a signed token
    grant_with_mods, // status 1 with a token and a statusString
    reject,          // status 2 with a statusString and failInfo timeNotAvailable, no token
    not_found,       // HTTP 404 with a text body
    server_error,    // HTTP 500 with a text body
    proxy_auth,      // HTTP 407 with a text body
    cut_mid_reply,   // a granted reply whose connection closes halfway through the body
    // Status 200 with a body that is no timestamp reply, or one that does not answer:
    garbage,              // octets that are not DER
    html_page,            // an HTML page (text/html)
    other_imprint,        // a granted token for the SHA-1 of other data
    other_nonce,          // a granted token carrying another nonce
    bad_signature,        // a granted token whose signature does not hold (its last octet changed)
    other_content_type,   // a granted token whose content is declared another type than TSTInfo
                          // (id-ct-publishCert); its signature still holds
    without_certificates, // a granted token that carries no certificates (as if not asked)
    oversized,            // a body of 17 MiB
    // Answers that never end in time:
    silence,  // the request is read and never answered (until the server stops)
    trickle,  // status 200 and a body of one octet every 100 ms, for half a minute
    redirect, // 302 to `redirect_location`
};

enum class tsa_auth { none, basic, digest, basic_and_digest };

struct tsa_server_options {
    bool https = false;
    // Answered with 401 until valid credentials of one of the offered schemes arrive.
    tsa_auth authentication = tsa_auth::none;
    std::string user_name = "tsa-user";
    std::string password = "tsa-secret";
    // HTTPS: demand a client certificate, naming the test intermediate as acceptable issuer.
    bool require_client_certificate = false;
    // HTTPS: the thumbprints (upper-case hex) of the only client certificates let in, whatever
    // their chain; empty lets in every certificate that chains to the test root.
    std::vector<std::string> accepted_client_certificates{};
    // HTTPS: present a self-signed certificate nobody trusts.
    bool untrusted_server_certificate = false;
    // HTTPS: present a trusted certificate issued for another host name only.
    bool certificate_for_other_host = false;
    // Where tsa_answer::redirect sends the client.
    std::string redirect_location{};
    // The time granted tokens give; the clock's when none.
    std::optional<clock_time> token_time{};
};

// What the server saw of one request.
struct seen_request {
    std::string method;
    std::string target;
    std::string content_type;
    std::string accept;
    std::string authorization;
    std::string body;
    int remote_port = 0;
};

struct tsa_server_state;

class test_tsa_server {
public:
    explicit test_tsa_server(tsa_server_options options = {});
    test_tsa_server(test_tsa_server const&) = delete;
    test_tsa_server& operator=(test_tsa_server const&) = delete;
    ~test_tsa_server();

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT/tsr" (https with the option).
    std::wstring url(std::string const& path = "/tsr") const;

    // The answers to the next requests, in order; later requests get the default answer.
    void script(std::vector<tsa_answer> answers);
    void set_default_answer(tsa_answer answer);

    std::vector<seen_request> requests() const;
    // The TCP connections requests came over.
    std::size_t connections() const;
    // One entry per TLS handshake: the thumbprint of the client certificate presented, or
    // "" for none.
    std::vector<std::string> client_certificates() const;
    // The bodies of the replies sent, in order (including cut ones, whole).
    std::vector<std::string> replies() const;

    // The time spent answering requests, from the request's arrival in the handler to its
    // reply being ready: the authority's own share of each exchange.
    std::chrono::nanoseconds answering_time() const;

    // The server certificate's issuer chain root: what a client must trust for HTTPS.
    static issued const& https_root();

private:
    std::unique_ptr<tsa_server_state> state_;
};

// An RFC 3161 reply for `request` from the test TSA, made with OpenSSL's responder: granted,
// granted with modifications, rejected, or one of the granted replies that do not answer
// the request (other_imprint, other_nonce, bad_signature), or without_certificates. Its
// token's time is `generated` when given, else the clock's.
std::string make_tsa_reply(std::string const& request, tsa_answer answer,
                           std::optional<clock_time> generated = std::nullopt);

} // namespace talvora::testing
