#pragma once

#include "talvora/data/http/client_certificate.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/cert_store.hpp"

#include <optional>

// The client certificates HTTPS requests present, from the user's certificate stores.
namespace talvora::pki {

// What a client certificate is for, told to the user who chooses one.
inline constexpr localisation::catalogue_message client_authentication_purpose{
    localisation::uncatalogued, L"HTTPS client authentication"};

// The first certificate of `store` that has a private key and whose chain (built from the
// user's "My", "CA" and "ROOT" stores, without the network) was issued under one of the
// names; none when no certificate qualifies.
std::optional<certificate> find_by_issuer(cert_store const& store,
                                          data::http::issuer_list const& issuers);

// The certificate as a request presents it; its key is unlocked (its passphrase asked for)
// only when the request presents it.
data::http::client_certificate client_certificate_of(certificate const& cert);

// The certificate getter of requests: unless `retry`, the first certificate of "My" issued
// under the server's issuer list; otherwise, or when nothing qualifies, the one the user
// chooses from "My" ("Error getting certificate from user" with code 1223 on cancel).
data::http::client_certificate
default_https_client_certificate_getter(bool retry,
                                        std::optional<data::http::issuer_list> const& issuers);

} // namespace talvora::pki
