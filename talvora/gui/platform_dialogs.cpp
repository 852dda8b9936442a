/*
 * Connects the windowed prompts to the core's hooks. Each set_ call stores one prompt, and
 * pick_from adapts the certificate pick dialog to the optional result the selector returns.
 */
#include "talvora/gui/platform_dialogs.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/credentials_dialog.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/passphrase_dialog.hpp"
#include "talvora/gui/signing_wizard_dialog.hpp"

namespace talvora::gui {
namespace {

// The certificate pick dialog over the store, always shown; no certificate when the user
// cancels.
std::optional<pki::certificate> pick_from(pki::cert_store const& store,
                                          pki::certificate_request const& request) {
    return on_main_thread([&store, &request]() -> std::optional<pki::certificate> {
        // A cancelled pick arrives as a winapi_error with the cancelled code and becomes an empty
        // optional; any other error propagates to the caller.
        try {
            return pick_certificate(wxTheApp->GetTopWindow(), store, request, false).certificate;
        } catch (winapi_error const& error) {
            if (error.code() != error_code::cancelled)
                throw;
            return std::nullopt;
        }
    });
}

} // namespace

void install_platform_dialogs() {
    pki::set_passphrase_prompt(ask_passphrase_in_dialog);
    data::http::set_credentials_prompt(ask_credentials_in_dialog);
    pki::set_certificate_selector(pick_from);
    pki::set_signing_wizard(ask_signing_choices);
}

} // namespace talvora::gui
