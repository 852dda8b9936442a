#pragma once

#include "talvora/pki/code_signature.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace talvora::pki {

// What the signing wizard is asked: the file to sign and the certificate offered first.
struct signing_wizard_request {
    std::filesystem::path file;
    certificate preselected;
};

// Asks the user how to sign a file (the certificate, the digest, a timestamp or not); none
// when the user cancels. The windowed programs install their wizard; a program without
// windows has none.
using signing_wizard =
    std::function<std::optional<code_signing_choices>(signing_wizard_request const& request)>;
signing_wizard set_signing_wizard(signing_wizard wizard);

// Shows the installed wizard and writes the file's code signature as the user chose.
// Raises "The signing wizard was cancelled" (code 1223) when the user cancels it, "This
// program has no signing wizard" (code 50) when none is installed, and code_signer's errors.
void sign_in_wizard(signing_wizard_request const& request);

} // namespace talvora::pki
