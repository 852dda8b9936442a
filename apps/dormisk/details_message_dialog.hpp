#pragma once

#include <string>

#include <wx/dialog.h>

namespace talvora::dormisk {

// A file's failure that comes with the page a server answered: the message above the page,
// which is shown as text (never rendered: it comes from the network), and OK and Cancel.
// ShowModal gives the identifier of the button pressed.
class details_message_dialog : public wxDialog {
public:
    details_message_dialog(wxWindow* parent, std::wstring const& title, std::wstring const& message,
                           std::wstring const& page);
};

} // namespace talvora::dormisk
