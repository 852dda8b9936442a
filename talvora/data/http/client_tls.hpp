#pragma once

#include "talvora/data/http/client_certificate.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/octet_buffer.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <curl/curl.h>

namespace talvora::data::http {

// What a request trusts and presents over TLS, and what it saw of the server's certificate
// request during the current attempt.
struct client_tls_state {
    trust_source trust;

    enum class choice {
        unset,       // nothing decided yet: a demand for a certificate fails the attempt
        none,        // explicitly no certificate
        certificate, // `certificate` with its unlocked `key`
    };

    choice presented = choice::unset;
    std::shared_ptr<X509 const> certificate;
    std::shared_ptr<EVP_PKEY const> key;

    // Set by the handshake of the current attempt.
    bool certificate_requested = false;
    // The acceptable issuers (DER names) of the last certificate request; empty when the
    // server sent none.
    std::optional<issuer_list> issuers;
};

// The libcurl CURLOPT_SSL_CTX_FUNCTION for requests: it trusts what the state's trust source
// gives (nothing without one), refuses renegotiation, and watches for certificate requests
// through OpenSSL's client-certificate callback. `user` is a std::shared_ptr<client_tls_state>.
CURLcode set_up_tls_context(CURL* easy, void* ssl_ctx, void* user);

} // namespace talvora::data::http
