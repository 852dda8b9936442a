#pragma once

#include "talvora/pki/signing_wizard.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvora::gui {

// What the signing wizard lets the user choose for one file, without any window: the
// certificate (starting on the one offered), the digest (SHA-256 unless changed), and
// whether the configured authority timestamps the signature (not unless asked).
class signing_wizard_model {
public:
    // `tsa_url` is the configured authority (none when empty) and `tsa_client` the
    // certificate offered when it asks for one.
    signing_wizard_model(pki::signing_wizard_request request, std::wstring tsa_url,
                         std::optional<pki::certificate> tsa_client);

    std::filesystem::path const& file() const noexcept { return request_.file; }
    // The file the signature is written to.
    std::filesystem::path signature_file() const;

    pki::certificate const& certificate() const noexcept { return certificate_; }
    void set_certificate(pki::certificate chosen) { certificate_ = std::move(chosen); }
    // Why the certificate cannot sign code, told to the user; empty when it can.
    std::wstring certificate_problem() const;

    pki::signature_digest digest() const noexcept { return digest_; }
    void set_digest(pki::signature_digest digest) noexcept { digest_ = digest; }

    std::wstring const& tsa_url() const noexcept { return tsa_url_; }
    bool can_timestamp() const noexcept { return !tsa_url_.empty(); }
    bool timestamp() const noexcept { return timestamp_ && can_timestamp(); }
    void set_timestamp(bool on) noexcept { timestamp_ = on; }

    // Caption and value of each choice, in the order the wizard asked for them.
    std::vector<std::pair<std::wstring, std::wstring>> summary() const;

    // The choices to sign with. Raises "The certificate cannot sign code: ..." (code
    // CERT_E_WRONG_USAGE) while the certificate has a problem.
    pki::code_signing_choices choices() const;

private:
    pki::signing_wizard_request request_;
    pki::certificate certificate_;
    pki::signature_digest digest_ = pki::signature_digest::sha256;
    std::wstring tsa_url_;
    std::optional<pki::certificate> tsa_client_;
    bool timestamp_ = false;
};

// The name of a digest as the wizard shows it: "SHA-256", "SHA-1".
std::wstring digest_name(pki::signature_digest digest);

} // namespace talvora::gui
