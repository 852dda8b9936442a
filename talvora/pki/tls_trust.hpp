#pragma once

#include <openssl/types.h>

namespace talvora::pki {

// The roots HTTPS servers are checked against: the certificates of the user's "ROOT" store
// (the system's roots included) are put into `store`. It is a trust source of HTTP sessions.
// Errors of opening the store are raised.
void add_user_roots(X509_STORE& store);

} // namespace talvora::pki
