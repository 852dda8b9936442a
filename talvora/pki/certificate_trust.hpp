#pragma once

#include "talvora/pki/certificate.hpp"

#include <string>
#include <vector>

// Whether the user trusts a certificate at a moment: a chain from it to one of the user's
// trusted certificates, and the certificate's own status then.
namespace talvora::pki {

// Builds the chain from `cert` to a certificate of "ROOT" (the system's roots included) or
// "Trust", through "CA" and `carried`, as at `when`: every certificate on it must be within
// its validity period then. A certificate of "Trust" or "ROOT" that is not self-signed
// ends a chain as well, so a certificate put into "Trust" is trusted itself. Returns
// X509_V_OK, or OpenSSL's reason (an X509_V_ERR_* value).
int chain_error_at(certificate const& cert, time_point when,
                   std::vector<certificate> const& carried = {});

// The chain chain_error_at builds: its certificates from `cert` on (as far as it got when
// it failed) and the reason it failed, X509_V_OK when it holds.
struct certificate_chain {
    std::vector<certificate> elements;
    int error = 0;
};
certificate_chain chain_at(certificate const& cert, time_point when,
                           std::vector<certificate> const& carried = {});

// Whether a status leaves a certificate good: within its validity and not listed as
// revoked. A revocation that cannot be determined does not count against it.
bool good_status(certificate_status status);

struct certificate_trust {
    bool trusted = false;
    std::wstring failure; // why not, for people; empty when trusted
};

// A signer is trusted at the time of signing when its chain holds at that time and its
// certificate was then within its validity and not listed as revoked by a revocation list
// of the "CRL" store. A certificate for which no list is at hand is not held back.
certificate_trust signer_trust_at(certificate const& signer, time_point when);

} // namespace talvora::pki
