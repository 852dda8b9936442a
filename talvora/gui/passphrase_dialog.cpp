#include "talvora/gui/passphrase_dialog.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/dialog_layout.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/secret_field.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message title{localisation::uncatalogued,
                                                L"Private key passphrase"};
constexpr localisation::catalogue_message explanation{
    localisation::uncatalogued,
    L"Enter the passphrase that unlocks this certificate's private key."};
constexpr localisation::catalogue_message certificate_caption{localisation::uncatalogued,
                                                              L"Certificate: "};
constexpr localisation::catalogue_message thumbprint_caption{localisation::uncatalogued,
                                                             L"Thumbprint: "};
constexpr localisation::catalogue_message passphrase_caption{localisation::uncatalogued,
                                                             L"Passphrase: "};

} // namespace

passphrase_dialog::passphrase_dialog(wxWindow* parent, pki::passphrase_request const& request)
    : wxDialog{parent, wxID_ANY, wxString{localisation::translate(title)}} {
    passphrase_ = make_secret_field(this);
    auto const passphrase = localisation::translate(passphrase_caption);
    set_accessible_name(*passphrase_, spoken_caption(passphrase));

    field_grid fields{*this};
    fields.add_fact(localisation::translate(certificate_caption), request.certificate_name);
    fields.add_fact(localisation::translate(thumbprint_caption), request.thumbprint);
    fields.add_field(passphrase, *passphrase_);
    lay_out_with_buttons(*this, localisation::translate(explanation), fields.sizer(),
                         wxOK | wxCANCEL);
    passphrase_->SetFocus();
}

bool ask_passphrase_in_dialog(pki::passphrase_request const& request,
                              utils::secret_buffer& passphrase) {
    return on_main_thread([&request, &passphrase] {
        passphrase_dialog dialog{wxTheApp->GetTopWindow(), request};
        return dialog.ShowModal() == wxID_OK && take_secret(dialog.passphrase_field(), passphrase);
    });
}

} // namespace talvora::gui
