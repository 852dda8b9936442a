#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxChoice;
class wxFilePickerCtrl;
class wxStaticText;
class wxTextCtrl;

namespace talvora::gui {

// Imports a PKCS#12 file (asking its password and a new passphrase for the key), a file of
// certificates into a chosen store, or a revocation list. OK imports and closes the dialog;
// a failure is shown in the dialog, which stays open.
class certificate_import_dialog : public wxDialog {
public:
    certificate_import_dialog(wxWindow* parent, std::filesystem::path const& file = {});

    wxFilePickerCtrl& file_picker() const noexcept { return *file_; }
    wxTextCtrl& password_field() const noexcept { return *password_; }
    wxTextCtrl& passphrase_field() const noexcept { return *passphrase_; }
    wxTextCtrl& confirmation_field() const noexcept { return *confirmation_; }
    wxChoice& store_choice() const noexcept { return *store_; }
    wxStaticText& outcome() const noexcept { return *outcome_; }

    // The display names of the certificates imported on OK.
    std::vector<std::wstring> const& imported() const noexcept { return imported_; }

private:
    void enable_for_file();
    void import_and_close();

    wxFilePickerCtrl* file_ = nullptr;
    wxTextCtrl* password_ = nullptr;
    wxTextCtrl* passphrase_ = nullptr;
    wxTextCtrl* confirmation_ = nullptr;
    wxChoice* store_ = nullptr;
    wxStaticText* outcome_ = nullptr;
    std::vector<std::wstring> imported_;
};

} // namespace talvora::gui
