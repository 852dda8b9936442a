#pragma once

#include "talvora/pki/passphrase_prompt.hpp"

#include <wx/dialog.h>

class wxTextCtrl;

namespace talvora::gui {

// Asks for the passphrase of one certificate's private key, naming the certificate and its
// thumbprint so the user knows which key is being unlocked.
class passphrase_dialog : public wxDialog {
public:
    passphrase_dialog(wxWindow* parent, pki::passphrase_request const& request);

    wxTextCtrl& passphrase_field() const noexcept { return *passphrase_; }

private:
    wxTextCtrl* passphrase_ = nullptr;
};

// The passphrase prompt of the windowed programs: the dialog above, shown on the main
// thread whichever thread asks. True with `passphrase` filled on OK; false on Cancel.
bool ask_passphrase_in_dialog(pki::passphrase_request const& request,
                              utils::secret_buffer& passphrase);

} // namespace talvora::gui
