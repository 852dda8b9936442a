#pragma once

#include "talvora/pki/tsp/reply_check.hpp"
#include "talvora/pki/tsp/response.hpp"

namespace talvora::pki::tsp {

// Requires a granted reply: any status other than 0 (granted with modifications too)
// raises "Timestamp Authority response failure" with the reply's status text as details.
void check_tsa_response(tsa_response_data const& data);

// The same for a checked reply: it must grant the timestamp, or "Timestamp Authority
// response failure" is raised with its status text as details.
void require_granted(timestamp_reply const& reply);

} // namespace talvora::pki::tsp
