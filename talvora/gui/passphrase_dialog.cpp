/*
 * Builds the modal prompt for a private-key secret in one of two forms, chosen by the request's
 * kind: a token PIN or a key passphrase. asks_pin decides the title, the field's caption, whether
 * the token row appears and the introduction, which keeps the two forms consistent.
 * ask_passphrase_in_dialog runs the dialog through on_main_thread, parented to the application's
 * top window. It copies the typed secret into the caller's buffer only when OK was pressed.
 */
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
constexpr localisation::catalogue_message pin_title{localisation::uncatalogued, L"Token PIN"};
constexpr localisation::catalogue_message pin_explanation{
    localisation::uncatalogued,
    L"Enter the PIN of the token that holds this certificate's private key."};
constexpr localisation::catalogue_message token_caption{localisation::uncatalogued, L"Token: "};
constexpr localisation::catalogue_message pin_caption{localisation::uncatalogued, L"PIN: "};
constexpr localisation::catalogue_message certificate_caption{localisation::uncatalogued,
                                                              L"Certificate: "};
constexpr localisation::catalogue_message thumbprint_caption{localisation::uncatalogued,
                                                             L"Thumbprint: "};
constexpr localisation::catalogue_message passphrase_caption{localisation::uncatalogued,
                                                             L"Passphrase: "};

bool asks_pin(pki::passphrase_request const& request) {
    return request.kind == pki::secret_kind::token_pin;
}

// The explanation, followed by what the token said about its PIN.
std::wstring introduction(pki::passphrase_request const& request) {
    // The passphrase form gets the plain explanation. Only the PIN form can add the token's
    // warning.
    if (!asks_pin(request)) {
        return localisation::translate(explanation);
    }
    std::wstring text = localisation::translate(pin_explanation);
    // An empty warning adds nothing, so no blank paragraph trails the explanation; a non-empty one
    // is set off by a blank line.
    if (auto const warning = pki::pin_warning_text(request.warning); !warning.empty()) {
        text += L"\n\n" + warning;
    }
    return text;
}

} // namespace

passphrase_dialog::passphrase_dialog(wxWindow* parent, pki::passphrase_request const& request)
    : wxDialog{parent, wxID_ANY,
               wxString{localisation::translate(asks_pin(request) ? pin_title : title)}} {
    // The field is made first so the caption shown beside it in the grid can also become its
    // accessible name, passed through spoken_caption.
    passphrase_ = make_secret_field(this);
    auto const caption =
        localisation::translate(asks_pin(request) ? pin_caption : passphrase_caption);
    set_accessible_name(*passphrase_, spoken_caption(caption));

    // The rows run certificate, thumbprint, then the token label for a PIN only, with the secret
    // field last.
    field_grid fields{*this};
    fields.add_fact(localisation::translate(certificate_caption), request.certificate_name);
    fields.add_fact(localisation::translate(thumbprint_caption), request.thumbprint);
    if (asks_pin(request)) {
        fields.add_fact(localisation::translate(token_caption), request.token_label);
    }
    fields.add_field(caption, *passphrase_);
    lay_out_with_buttons(*this, introduction(request), fields.sizer(), wxOK | wxCANCEL);
    // Focus starts in the secret field, so the user can type at once.
    passphrase_->SetFocus();
}

bool ask_passphrase_in_dialog(pki::passphrase_request const& request,
                              utils::secret_buffer& passphrase) {
    return on_main_thread([&request, &passphrase] {
        passphrase_dialog dialog{wxTheApp->GetTopWindow(), request};
        // The && short-circuits, so the secret is taken only on OK. The result is false on Cancel
        // and also when take_secret returns false.
        return dialog.ShowModal() == wxID_OK && take_secret(dialog.passphrase_field(), passphrase);
    });
}

} // namespace talvora::gui
