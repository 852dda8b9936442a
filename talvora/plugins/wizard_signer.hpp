#pragma once

#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"

#include <filesystem>

namespace talvora::plugins {

// Signs files through the signing wizard (pki::sign_in_wizard), each file's wizard starting
// on the certificate chosen once for the batch; the user may pick another there.
class wizard_signer {
public:
    // Opens "My" and lets the user choose a certificate (pki::select_from). Raises "Error
    // opening certificate store" or "Error getting certificate from user" (code 1223 when
    // cancelled).
    wizard_signer();

    pki::certificate const& certificate() const noexcept { return certificate_; }

    // Shows the wizard for `file` and writes its code signature as the user chose. Any
    // failure, a cancelled wizard too, raises "Error signing file" with the failure's code;
    // the signer stays usable for the next file.
    void sign(std::filesystem::path const& file) const;

private:
    pki::cert_store store_;
    pki::certificate certificate_;
};

} // namespace talvora::plugins
