#pragma once

#include "talvora/pki/tsp/response.hpp"

namespace talvora::pki::tsp {

// Requires a granted reply: any status other than 0 (granted with modifications too)
// raises "Timestamp Authority response failure" with the reply's status text as details.
void check_tsa_response(tsa_response_data const& data);

} // namespace talvora::pki::tsp
