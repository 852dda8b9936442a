#pragma once

#include "talvora/gui/settings_pages.hpp"

#include <wx/propdlg.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace talvora::gui {

class editable_locale_code;

// The settings of the signer-and-timestamper on four pages: General, Digital signing,
// Timestamping and Verification. OK applies the first three in order; Cancel changes nothing.
class settings_dialog : public wxPropertySheetDialog {
public:
    // `languages` offers the languages to choose from and names the one in use.
    settings_dialog(
        wxWindow* parent, registry::sorvane_settings settings,
        translation::translator_registry& languages = translation::translator_registry::process());

    // Whether the applied settings need the program to start again (a new language).
    bool restart_needed() const noexcept { return restart_needed_; }

    editable_locale_code& language_field() const noexcept { return *lang_code_; }
    wxButton& clear_signer_button() const noexcept { return *clear_signer_; }
    wxButton& clear_authentication_button() const noexcept { return *clear_authentication_; }
    wxTextCtrl& tsa_url_field() const noexcept { return *tsa_url_; }
    wxCheckBox& timestamping_box() const noexcept { return *timestamping_; }

private:
    wxWindow* general_panel();
    wxWindow* signing_panel();
    wxWindow* timestamping_panel();
    void apply();

    registry::sorvane_settings settings_;
    translation::translator_registry& languages_;
    general_page general_;
    signing_page signing_;
    timestamping_page timestamping_page_;
    bool restart_needed_ = false;

    editable_locale_code* lang_code_ = nullptr;
    wxCheckBox* allow_multiple_ = nullptr;
    wxCheckBox* close_query_ = nullptr;
    wxCheckBox* signer_plugins_ = nullptr;
    wxChoice* sign_metadata_ = nullptr;
    wxButton* clear_signer_ = nullptr;
    wxCheckBox* timestamping_ = nullptr;
    wxTextCtrl* tsa_url_ = nullptr;
    wxButton* clear_authentication_ = nullptr;
};

// The Settings command: shows the dialog; true when the applied settings need a restart.
bool run_settings_dialog(wxWindow* frame);

} // namespace talvora::gui
