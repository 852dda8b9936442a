#pragma once

#include "talvora/data/http/client_cred_target.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace talvora::data::http {

struct request_handle;

// The realm parameter of one WWW-Authenticate header value when it is a challenge of the
// scheme named `scheme` ("Basic", "Digest", ...; compared without regard to case): nothing
// when the value is another scheme's or names no realm.
//   challenge = auth-scheme [ 1*SP ( token68 / #auth-param ) ]
//   auth-param = token BWS "=" BWS ( token / quoted-string )
std::optional<std::string> challenge_realm(std::string_view header, std::string_view scheme);

// What the server of the request's last response asked for with `scheme`.
auth_challenge read_challenge(request_handle const& request, auth_scheme scheme);

} // namespace talvora::data::http
