/*
 * Keeps one process-wide signing wizard and runs it. sign_in_wizard fails when no wizard is
 * installed. Otherwise it asks the wizard for the user's choices, treats an empty answer as a
 * cancel, and signs the requested file with code_signer using those choices.
 */
#include "talvora/pki/signing_wizard.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/process_hook.hpp"

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message wizard_cancelled{localisation::uncatalogued,
                                                           L"The signing wizard was cancelled"};
constexpr localisation::catalogue_message no_wizard{localisation::uncatalogued,
                                                    L"This program has no signing wizard"};

process_hook<signing_wizard>& installed_wizard() {
    // A function-local static, created on first use.
    static process_hook<signing_wizard> hook;
    return hook;
}

} // namespace

signing_wizard set_signing_wizard(signing_wizard wizard) {
    return installed_wizard().set(std::move(wizard));
}

void sign_in_wizard(signing_wizard_request const& request) {
    auto const wizard = installed_wizard().get();
    if (!wizard) {
        throw winapi_error{localisation::translate(no_wizard), error_code::not_supported};
    }
    auto const choices = wizard(request);
    if (!choices) {
        throw winapi_error{localisation::translate(wizard_cancelled), error_code::cancelled};
    }
    // Errors from code_signer propagate unchanged.
    code_signer{*choices}.sign(request.file);
}

} // namespace talvora::pki
