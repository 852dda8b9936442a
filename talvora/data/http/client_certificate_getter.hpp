#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/cert_store.hpp"

#include <optional>
#include <vector>

namespace talvora::data::http {

// The issuers a server accepts for client certificates, as DER-encoded names.
using issuer_list = std::vector<octet_buffer>;

// The first certificate of `store` that has a private key and whose chain (built from the
// user's "My", "CA" and "ROOT" stores, without the network) was issued under one of the
// names; none when no certificate qualifies.
std::optional<pki::certificate> find_by_issuer(pki::cert_store const& store,
                                               issuer_list const& issuers);

// The client certificate to present: unless `retry`, the first certificate of "My" issued
// under the server's issuer list; otherwise, or when nothing qualifies, the one the user
// chooses from "My" ("Error getting certificate from user" with code 1223 on cancel).
pki::certificate default_https_client_certificate_getter(std::optional<issuer_list> const& issuers,
                                                         bool retry);

} // namespace talvora::data::http
