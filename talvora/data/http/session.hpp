#pragma once

#include "talvora/data/http/http_holder.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <openssl/types.h>

namespace talvora::data::http {

// How long each stage of an exchange may take; zero means no limit. The defaults are those
// of the platform's HTTP service: no limit on name resolution, a minute to connect, half a
// minute without progress while sending or receiving, no limit on the whole exchange.
// `exchange` bounds one request from its first attempt to the end of its body, retries
// included.
struct timeouts {
    std::chrono::milliseconds resolve{0};
    std::chrono::milliseconds connect{60'000};
    std::chrono::milliseconds send{30'000};
    std::chrono::milliseconds receive{30'000};
    std::chrono::milliseconds exchange{0};
};

// Puts the certificates a server's TLS certificate may chain to into `store`; called for
// each new TLS connection. It may raise the project's errors, which fail the connection.
using trust_source = std::function<void(X509_STORE& store)>;

// The client side of HTTP for one program activity: the user agent, the timeouts and the
// caches (names, TLS sessions) shared by its connections. Proxies come from the usual
// environment variables (http_proxy, https_proxy, no_proxy).
class session {
public:
    // "Error creating HTTP session".
    explicit session(std::wstring_view user_agent);

    void set_timeouts(timeouts const& limits);

    // The roots that HTTPS servers are checked against. Without one no server certificate is
    // trusted, so every HTTPS request fails its server check.
    void set_trust_source(trust_source trust);

    http_holder<session_handle> const& holder() const noexcept { return handle_; }

private:
    http_holder<session_handle> handle_;
};

} // namespace talvora::data::http
