#pragma once

#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/utils/verification_results.hpp"

namespace talvora::pki {

// Checks a granted timestamp token against the digest it must hold: fills in its time, the
// authority's name and certificate, the certificates it carries and whether the authority
// is trusted (its certificate is in one of the signer lookup stores). The result is valid
// when the token declares itself a timestamp token, its signature holds, its imprint is
// `expected_imprint` and the authority's certificate has the time-stamping usage. A
// signature that does not hold raises.
void check_timestamp_token(asn1::content_info const& token, octet_buffer const& expected_imprint,
                           timestamp_verification_result& result);

} // namespace talvora::pki
