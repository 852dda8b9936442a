#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/tokens/token_certificates.hpp"

#include <memory>

#include <openssl/types.h>

namespace talvora::pki::tokens {

// The private key of a token certificate as an OpenSSL key (RSA or EC) whose private
// operations run on the token: the key never leaves it. Binding logs in to the token,
// asking for its PIN, unless `silent` (then a token that needs a login fails with
// NTE_SILENT_CONTEXT). A key the token wants its PIN for at every use asks again for each
// signature. A key bound before and still in use is shared. Fails with `failure`.
std::shared_ptr<EVP_PKEY const> bind_key(token_certificate const& found, bool silent,
                                         localisation::catalogue_message const& failure);

} // namespace talvora::pki::tokens
