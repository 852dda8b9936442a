#pragma once

#include "talvora/pki/cms_signature.hpp"
#include "talvora/pki/wintrust.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace talvora::pki {

// How to sign code: the signer, the digest, and the timestamp authority (none for an empty
// URL) with the client certificate offered when it asks for one.
struct code_signing_choices {
    certificate signer;
    signature_digest digest = signature_digest::sha256;
    std::wstring tsa_url{};
    std::optional<certificate> tsa_client_certificate{};
};

// Raises "The certificate cannot sign code: it does not have the code-signing usage." with
// code CERT_E_WRONG_USAGE for a certificate without that extended key usage.
void require_code_signing_usage(certificate const& cert);

// Writes code signatures (see wintrust.hpp) for a batch of files with one set of choices.
class code_signer {
public:
    // Refuses a certificate without the code-signing usage before anything else, then takes
    // the certificate's private key (asking for its passphrase or PIN) and opens the
    // authority. "Error acquiring cryptography service provider context" without a private
    // key; the authority's errors for a URL it cannot use.
    explicit code_signer(code_signing_choices const& choices);

    // Writes file + ".p7s": a detached CMS signature over the file's bytes (streamed, never
    // loaded whole) with the signer's chain, and, with an authority, a timestamp of its
    // signature value. An existing signature file is replaced only once the new one is
    // complete and on disk. Raises the file's, the signature's and the authority's errors.
    void sign(std::filesystem::path const& file) const;

    // The authority's client, for its session's settings; null without one.
    timestamp_client* authority() const noexcept { return authority_.get(); }

private:
    signing_identity signer_;
    signature_digest digest_;
    std::unique_ptr<timestamp_client> authority_;
};

} // namespace talvora::pki
