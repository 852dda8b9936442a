#pragma once

#include "talvora/pki/certificate.hpp"

namespace talvora::cli {

// Warns on stderr when the signer's certificate is not valid now (not yet valid, expired,
// or listed as revoked by an imported revocation list): signing goes on, but verification
// will not count such a signer as trusted.
void warn_about_signer(pki::certificate const& signer);

} // namespace talvora::cli
