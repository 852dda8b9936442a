#pragma once

#include "talvora/pki/certificate.hpp"
#include "talvora/pki/tokens/pkcs11_modules.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::pki::tokens {

// Where a certificate's private key lives: the slot of the token, and the identifier the
// certificate and its key share there.
struct key_location {
    module_set_holder modules;
    CK_FUNCTION_LIST* module;
    CK_SLOT_ID slot;
    std::vector<std::uint8_t> id;
};

// A certificate whose private key is on a token present now.
struct token_certificate {
    certificate cert;
    std::wstring token_label;      // shown as the provider of the key
    std::wstring slot_description; // shown as its card reader
    key_location key;
};

// The X.509 certificates on the tokens present, each with a private key of the same
// identifier beside it. On a token that keeps its private keys out of sight until the user
// logs in, a public key of that identifier stands for the private one, and without one
// every certificate that is not an authority's is listed; the key itself is looked for
// once the user logged in. Tokens that cannot be read are left out; this never asks for a
// PIN. The listing is kept for two seconds: a token put in or pulled out shows after that.
std::vector<token_certificate> token_certificates();

// The token certificate with this thumbprint, if a token present now holds it.
std::optional<token_certificate> find_token_certificate(std::wstring_view thumbprint);

} // namespace talvora::pki::tokens
