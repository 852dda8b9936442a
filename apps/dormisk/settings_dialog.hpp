#pragma once

#include "talvora/gui/settings_pages.hpp"
#include "talvora/registry/settings.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <wx/propdlg.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace talvora::gui {
class editable_locale_code;
}

namespace talvora::dormisk {

// The PDF signer's settings on three pages: General, Digital signing and Timestamping. OK
// stores what the pages show; Cancel changes nothing. A new language shows once the program
// has started again.
class settings_dialog : public wxPropertySheetDialog {
public:
    settings_dialog(
        wxWindow* parent, registry::dormisk_settings settings,
        translation::translator_registry& languages = translation::translator_registry::process());

    // Whether the stored settings need the program to start again (a new language).
    bool restart_needed() const noexcept { return restart_needed_; }

    wxTextCtrl& location_field() const noexcept { return *location_; }
    wxChoice& digest_choice() const noexcept { return *digest_; }
    wxButton& clear_signer_button() const noexcept { return *clear_signer_; }
    wxCheckBox& timestamping_box() const noexcept { return *timestamping_; }
    wxTextCtrl& tsa_url_field() const noexcept { return *tsa_url_; }
    wxButton& clear_authentication_button() const noexcept { return *clear_authentication_; }

private:
    wxWindow* general_panel();
    wxWindow* signing_panel();
    wxWindow* timestamping_panel();
    void apply();

    registry::dormisk_settings settings_;
    translation::translator_registry& languages_;
    gui::pending_hash signer_;
    gui::pending_hash authentication_;
    bool restart_needed_ = false;

    gui::editable_locale_code* lang_code_ = nullptr;
    wxCheckBox* close_query_ = nullptr;
    wxTextCtrl* location_ = nullptr;
    wxTextCtrl* reason_ = nullptr;
    wxTextCtrl* contact_info_ = nullptr;
    wxChoice* digest_ = nullptr;
    wxButton* clear_signer_ = nullptr;
    wxCheckBox* timestamping_ = nullptr;
    wxTextCtrl* tsa_url_ = nullptr;
    wxButton* clear_authentication_ = nullptr;
};

} // namespace talvora::dormisk
