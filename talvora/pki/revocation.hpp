#pragma once

#include "talvora/pki/certificate.hpp"

namespace talvora::pki {

// What the revocation lists kept in the "CRL" store say about a certificate at a time.
// Only lists signed by the certificate's issuer (found in the user's stores) count:
// - no issuer or no list from it: undetermined;
// - lists, but all of them past their next update at that time: revocation_offline;
// - listed as revoked on or before that time: the status of the revocation reason;
// - otherwise valid.
certificate_status revocation_status(X509 const& x509, time_point when) noexcept;

} // namespace talvora::pki
