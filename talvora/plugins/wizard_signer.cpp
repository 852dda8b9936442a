/*
 * Signs files through the signing wizard with one certificate the user picks from the "My" store
 * when the signer is built. A winapi_error from the wizard is rethrown as "Error signing file",
 * keeping its code and carrying its message and details as the reason.
 */
#include "talvora/plugins/wizard_signer.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/signing_wizard.hpp"

namespace talvora::plugins {
namespace {

constexpr localisation::catalogue_message error_signing{localisation::uncatalogued,
                                                        L"Error signing file"};
constexpr localisation::catalogue_message file_signing{localisation::uncatalogued,
                                                       L"Signing files"};

// Joins the message and the details with ": ", or gives the message alone when there are no
// details.
std::wstring reason_of(winapi_error const& error) {
    return error.details().empty() ? error.message() : error.message() + L": " + error.details();
}

} // namespace

// store_ is declared before certificate_, so the store is already open when select_from reads from
// it.
wizard_signer::wizard_signer()
    : store_{pki::cert_store::open_system(L"My")},
      certificate_{pki::select_from(store_, {.purpose = localisation::translate(file_signing)})} {}

void wizard_signer::sign(std::filesystem::path const& file) const {
    try {
        pki::sign_in_wizard({file, certificate_});
    } catch (winapi_error const& error) {
        throw winapi_error{localisation::translate(error_signing), reason_of(error), error.code()};
    }
}

} // namespace talvora::plugins
