// The settings dialog driven as a user drives it: clearing the pre-selected signer
// certificate and confirming brings the certificate dialog back at the next signing.
#include "gui/gui_fixture.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/settings_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

// The store fixture provides the certificate stores. The constructor adds the signer's certificate
// to the "My" store so pick_certificate can find it there by thumbprint.
class settings_dialog_test : public testing::store_fixture {
protected:
    settings_dialog_test() { pki::cert_store::open_system(L"My").add(signer.cert); }

    testing::issued signer = testing::make_certificate({.common_name = "Mária Sklenárová"});
    // Declared before settings, because members are built in declaration order and the settings
    // store needs this folder to exist first.
    testing::temp_folder settings_folder;
    registry::sorvane_settings settings{
        std::make_shared<registry::settings_store>(settings_folder / "settings")};
};

TEST_F(settings_dialog_test, after_clearing_the_preselected_certificate_the_next_pick_asks) {
    // The signer's thumbprint is preselected, so the first pick can match it in the store. No
    // modal handler is installed yet, so a dialog shown at this point would have nothing to close
    // it.
    settings.set_preselected_cert_hash(signer.cert.thumbprint());
    auto const my = pki::cert_store::open_system(L"My");
    EXPECT_EQ(pick_certificate(nullptr, my, settings.preselected_cert_hash(), true, settings).hash,
              signer.cert.thumbprint()); // taken without asking

    bool applied = false;
    // The handler is registered before ShowModal because ShowModal blocks. The handler then runs
    // inside the dialog's modal loop and drives it with real mouse clicks.
    testing::when_shown_modally<settings_dialog>([&applied](settings_dialog& dialog) {
        dialog.GetBookCtrl()->SetSelection(1); // Digital signing
        auto& clear = dialog.clear_signer_button();
        // click_at clicks screen coordinates, so the button must be on screen before it is
        // clicked. The {8, 8} offset places the click inside the button's corner.
        ASSERT_TRUE(testing::process_events_until([&clear] { return clear.IsShownOnScreen(); }));
        EXPECT_TRUE(clear.IsEnabled());
        testing::click_at(clear.GetScreenRect().GetPosition() + wxPoint{8, 8});
        // The button becoming disabled is the only sign the test waits for that the clear was
        // taken.
        EXPECT_TRUE(testing::process_events_until([&clear] { return !clear.IsEnabled(); }));
        auto* const ok = dialog.FindWindow(wxID_OK);
        testing::click_at(ok->GetScreenRect().GetPosition() + wxPoint{8, 8});
        // This is reached only if the ASSERT did not return early from the lambda, so checking
        // applied afterwards proves the whole handler ran.
        applied = true;
    });
    settings_dialog dialog{nullptr, settings};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(applied);
    // Clearing the signer certificate alone must not ask for a restart.
    EXPECT_FALSE(dialog.restart_needed());
    EXPECT_EQ(settings.preselected_cert_hash(), L"");

    // With no preselected hash, the second pick has to show the pick dialog. The handler cancels
    // it, which makes pick_certificate throw winapi_error, and asked checks that the dialog
    // appeared exactly once.
    int asked = 0;
    testing::when_shown_modally<certificate_pick_dialog>([&asked](certificate_pick_dialog& picker) {
        ++asked;
        picker.EndModal(wxID_CANCEL);
    });
    EXPECT_THROW(pick_certificate(nullptr, my, settings.preselected_cert_hash(), true, settings),
                 winapi_error);
    EXPECT_EQ(asked, 1);
}

TEST_F(settings_dialog_test, the_tsa_address_is_editable_only_while_timestamping_is_on) {
    settings.set_timestamping_enabled(false);
    settings_dialog const dialog{nullptr, settings};
    EXPECT_FALSE(dialog.tsa_url_field().IsEnabled());
    EXPECT_EQ(testing::accessible_name(dialog.tsa_url_field()), L"TSA URL");

    dialog.timestamping_box().SetValue(true);
    wxCommandEvent toggled{wxEVT_CHECKBOX, dialog.timestamping_box().GetId()};
    toggled.SetInt(1);
    dialog.timestamping_box().GetEventHandler()->ProcessEvent(toggled);

    EXPECT_TRUE(dialog.tsa_url_field().IsEnabled());
}

} // namespace
} // namespace talvora::gui
