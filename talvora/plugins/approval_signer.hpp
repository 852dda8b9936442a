#pragma once

#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"

#include <filesystem>

namespace talvora::plugins {

// The publisher's approval of plug-in files: for a file F it writes the publisher signature
// file F + ".tvasig" that the host checks before loading F (pki::publisher_auth): eight
// zero digits (no metadata), then the signature of SHA-1(bytes of F) made with the chosen
// certificate's key, least significant byte first. No certificate is stored.
class approval_signer {
public:
    // Opens "My" and lets the user choose a certificate (pki::select_from), then takes its
    // key's context, asking for the passphrase. Raises "Error opening certificate store",
    // "Error getting certificate from user" (code 1223 when cancelled) or "Error acquiring
    // cryptography service provider context".
    approval_signer();

    pki::certificate const& certificate() const noexcept { return certificate_; }

    // Writes the approval file of `file`, replacing one that exists only once the new one
    // is complete. Raises "Error opening file", "Error reading from file", "Error creating
    // hash", "Error adding data to a hash", "Error signing hash" (a certificate without a
    // private key) or "Error writing to file".
    void sign(std::filesystem::path const& file) const;

private:
    pki::cert_store store_;
    pki::certificate certificate_;
    pki::csp context_;
};

} // namespace talvora::plugins
