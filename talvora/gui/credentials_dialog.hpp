#pragma once

#include "talvora/data/http/cred_dialog.hpp"

#include <wx/dialog.h>

class wxTextCtrl;

namespace talvora::gui {

// Asks for a user name and a password for a server, showing the server, the realm of its
// challenge and the scheme the credentials will be sent with.
class credentials_dialog : public wxDialog {
public:
    credentials_dialog(wxWindow* parent, data::http::credentials_request const& request);

    wxTextCtrl& user_name_field() const noexcept { return *user_name_; }
    wxTextCtrl& password_field() const noexcept { return *password_; }

private:
    wxTextCtrl* user_name_ = nullptr;
    wxTextCtrl* password_ = nullptr;
};

// The HTTP credentials prompt of the windowed programs: the dialog above, shown on the main
// thread whichever thread asks. 0 with both buffers filled on OK; 1223 (cancelled) on
// Cancel; 122 (insufficient buffer), with both buffers empty, for a text too long for them.
std::uint32_t ask_credentials_in_dialog(data::http::credentials_request const& request,
                                        data::http::credential_chars& user_name,
                                        data::http::credential_chars& password);

} // namespace talvora::gui
