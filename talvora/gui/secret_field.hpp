#pragma once

#include "talvora/data/http/client_cred_target.hpp"
#include "talvora/utils/secret_buffer.hpp"

class wxTextCtrl;
class wxWindow;

namespace talvora::gui {

// A single-line text field for a passphrase or password: what is typed is hidden, and the
// typed text is read straight out of the toolkit's own buffer (which wipes what it frees)
// into a zeroed buffer of the core, so no other copy of it is made.
wxTextCtrl* make_secret_field(wxWindow* parent);

// Moves what is typed into `out` and empties the field. False, with `out` empty, when the
// text does not fit.
bool take_secret(wxTextCtrl& field, utils::secret_buffer& out);
bool take_secret(wxTextCtrl& field, data::http::credential_chars& out);

} // namespace talvora::gui
