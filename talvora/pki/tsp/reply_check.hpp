#pragma once

#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <string>
#include <vector>

// Judging a timestamp authority's reply when it arrives, before anything keeps it.
namespace talvora::pki::tsp {

// What a request asked the authority for; the token of its reply must answer exactly this.
struct timestamp_request {
    std::vector<std::uint32_t> digest_algorithm; // the arcs of the hash algorithm
    octet_buffer digest;
    octet_buffer nonce; // the nonce's octets; empty when none was sent
};

// A reply that answers its request.
struct timestamp_reply {
    octet_buffer octets;      // the TimeStampResp exactly as the authority sent it
    std::int32_t status = -1; // its PKIStatus, 0 to 5
    // The status's text ("Timestamp rejected"), followed by the authority's own words or,
    // without them, the text of its failure information.
    std::wstring status_text;
};

// Checks a reply against its request. A reply that must never be kept raises
// detailed_runtime_error: one that is not a well-formed TimeStampResp (octets after it, a
// status RFC 3161 does not define, a grant without a token), whose token was made for
// another message imprint (algorithm or hash) or another nonce, or that grants a timestamp
// that verification would not count (a token signature that does not hold, a signer
// without the time-stamping usage). A well-formed reply that grants nothing passes.
timestamp_reply check_timestamp_reply(octet_buffer octets, timestamp_request const& request);

} // namespace talvora::pki::tsp
