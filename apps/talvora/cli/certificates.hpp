#pragma once

#include "cli/arguments.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/registry/settings.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace talvora::cli {

// Thumbprints are accepted in any case, with or without colons or spaces.
std::wstring normalised_thumbprint(std::string_view given);

// The certificate of "My" with this thumbprint. "Certificate not found".
pki::certificate my_certificate(std::wstring_view thumbprint);

// The signer: --cert, else the settings' PreSelectedCertHash. Without either the command
// cannot know whom to sign as (a usage error). The key must be in "My"; it is unlocked
// (the passphrase asked for) right here, once for the batch.
struct signer {
    pki::certificate cert;
    pki::csp key; // keeps the key unlocked while the batch runs
};
signer signer_certificate(parsed_arguments const& arguments,
                          registry::program_settings const& settings);

// The certificate offered when an authority asks for one over HTTPS: --auth-cert, else the
// settings' PreSelectedAuthCertHash, else `fallback` (the signer's, or PreSelectedCertHash).
// A thumbprint given with --auth-cert must name a certificate of "My"; one from the
// settings that names none is ignored. The key is unlocked only if the authority asks.
std::optional<pki::certificate> client_certificate(parsed_arguments const& arguments,
                                                   registry::program_settings const& settings,
                                                   std::optional<std::wstring> fallback);

} // namespace talvora::cli
