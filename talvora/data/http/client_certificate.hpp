#pragma once

#include "talvora/octet_buffer.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/types.h>

namespace talvora::data::http {

// A client certificate as a request presents it. The private key is taken only when the
// certificate is about to be presented, because unlocking it may ask the user for a
// passphrase; `private_key` raises winapi_error when the key cannot be had.
struct client_certificate {
    std::shared_ptr<X509 const> certificate;
    std::function<std::shared_ptr<EVP_PKEY const>()> private_key;
};

// The issuers a server accepts for client certificates, as DER-encoded names.
using issuer_list = std::vector<octet_buffer>;

// Chooses the client certificate once the preselected one was tried: with `retry` false the
// pick may be automatic (from `issuers`, the names the server listed in its certificate
// request, none when it listed none); with `retry` true the user is asked. Each program's
// certificate stores and dialogs are behind it.
using certificate_getter =
    std::function<client_certificate(bool retry, std::optional<issuer_list> const& issuers)>;

} // namespace talvora::data::http
