#pragma once

#include "talvora/pki/certificate.hpp"

#include <wx/dialog.h>

class wxListCtrl;

namespace talvora::gui {

// Shows one certificate: its general facts, every field, and its chain with each element's
// status; Export writes it to a DER or PEM file.
class certificate_viewer_dialog : public wxDialog {
public:
    certificate_viewer_dialog(wxWindow* parent, pki::certificate cert);

    wxListCtrl& general() const noexcept { return *general_; }
    wxListCtrl& fields() const noexcept { return *fields_; }
    wxListCtrl& chain() const noexcept { return *chain_; }

private:
    void export_to_file();

    pki::certificate cert_;
    wxListCtrl* general_ = nullptr;
    wxListCtrl* fields_ = nullptr;
    wxListCtrl* chain_ = nullptr;
};

// The certificate viewer, shown until the user closes it.
void show_certificate(wxWindow* parent, pki::certificate const& cert);

} // namespace talvora::gui
