#pragma once
// Helpers of the tests of the prompts that stand in for the platform's dialogs.

#include "gui/gui_fixture.hpp"
#include "talvora/data/http/cred_dialog.hpp"
#include "talvora/gui/platform_dialogs.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/pki/signing_wizard.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace talvora::testing {

// The texts a dialog shows, as the user reads them.
inline std::vector<std::wstring> texts_shown(wxWindow& dialog) {
    std::vector<std::wstring> texts;
    for (auto* const child : dialog.GetChildren())
        if (auto* const text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabelText().ToStdWstring());
    return texts;
}

// Clicks one of the dialog's buttons.
inline void press(wxDialog& dialog, int button) {
    click_at(dialog.FindWindow(button)->GetScreenRect().GetPosition() + wxPoint{8, 8});
}

// Types into a text field as a user does, and waits until the field has it all.
inline void type_into(wxTextCtrl& field, std::string const& typed) {
    field.SetFocus();
    wxUIActionSimulator{}.Text(typed.c_str());
    EXPECT_TRUE(process_events_until(
        [&] { return field.GetLastPosition() == static_cast<long>(typed.size()); }));
}

// The windowed programs' prompts installed for one test, the previous ones put back after.
class platform_dialogs_installed {
public:
    platform_dialogs_installed() { gui::install_platform_dialogs(); }
    platform_dialogs_installed(platform_dialogs_installed const&) = delete;
    platform_dialogs_installed& operator=(platform_dialogs_installed const&) = delete;
    ~platform_dialogs_installed() {
        pki::set_passphrase_prompt(passphrase_);
        data::http::set_credentials_prompt(credentials_);
        pki::set_certificate_selector(selector_);
        pki::set_signing_wizard(wizard_);
    }

private:
    // Each takes the previous one out of service, to be put back at the end.
    pki::passphrase_prompt passphrase_ = pki::set_passphrase_prompt({});
    data::http::credentials_prompt credentials_ = data::http::set_credentials_prompt({});
    pki::certificate_selector selector_ = pki::set_certificate_selector({});
    pki::signing_wizard wizard_ = pki::set_signing_wizard({});
};

} // namespace talvora::testing
