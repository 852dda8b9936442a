// A settings page's pre-select and clear buttons pressed as a user presses them: the pick says
// what it is for, the picked certificate becomes the pending one and clear forgets it; a cancelled
// pick is shown and changes nothing.
#include "gui/gui_fixture.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/certificate_preselection.hpp"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

namespace talvora::gui {
namespace {

constexpr certificate_preselection_texts texts{
    .preselect_id = 7001,
    .preselect_label = {localisation::uncatalogued, L"Pre-select the signer"},
    .clear_id = 7002,
    .clear_label = {localisation::uncatalogued, L"Forget the signer"},
    .unknown_error = {localisation::uncatalogued, L"Something failed"},
    .selection_error = {localisation::uncatalogued, L"No signer chosen"}};

// Builds the wxEVT_BUTTON command event a real click would send, with the button's id and the
// button as source, and runs it through the button's own handler chain. Bound handlers therefore
// run synchronously inside this call, including any modal dialog they open.
void press(wxButton& button) {
    wxCommandEvent pressed{wxEVT_BUTTON, button.GetId()};
    pressed.SetEventObject(&button);
    button.ProcessWindowEvent(pressed);
}

// Each test gets its own certificate stores, a settings store in a temporary folder and a frame to
// hold the buttons, so no pending choice or stored setting carries over between tests.
class certificate_preselection_test : public testing::store_fixture {
protected:
    // Members are initialised before this body runs, so `signer` already exists here. Putting it
    // into the "My" store makes it the only row the pick dialog lists, which is why the tests can
    // select row 0.
    certificate_preselection_test() { pki::cert_store::open_system(L"My").add(signer.cert); }
    // A dialog action still queued (no dialog came) runs now, never in the next test.
    ~certificate_preselection_test() override { wxTheApp->ProcessPendingEvents(); }

    testing::issued signer = testing::make_certificate({.common_name = "Jana Kováčová"});
    testing::temp_folder settings_folder;
    // The settings live in a file under the fixture's temporary folder, so each test starts from
    // empty settings.
    registry::product_settings settings{
        std::make_shared<registry::settings_store>(settings_folder / "settings")};
    testing::frame_owner frame = testing::make_frame(L"page");
};

TEST_F(certificate_preselection_test, the_picked_certificate_is_pending_until_cleared) {
    pending_hash pending;
    // Clear starts disabled because there is nothing pending yet: the hash is empty.
    auto const buttons = add_certificate_preselection(frame.get(), pending, settings, texts);
    EXPECT_EQ(buttons.preselect->GetLabel(), L"Pre-select the signer");
    EXPECT_FALSE(buttons.clear->IsEnabled());

    std::wstring purpose;
    // The handler has to be registered before the press, because the press blocks inside the modal
    // dialog until the handler ends it.
    testing::when_shown_modally<certificate_pick_dialog>(
        [&purpose](certificate_pick_dialog& dialog) {
            purpose = testing::accessible_name(dialog.list());
            // Row 0 is the signer, the only certificate in "My".
            dialog.list().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            dialog.EndModal(wxID_OK);
        });
    press(*buttons.preselect);
    EXPECT_EQ(purpose, L"Pre-select the signer");
    EXPECT_EQ(pending.hash, signer.cert.thumbprint());
    // `changed` marks the pending hash as differing from what was there before; the page sets it
    // on a pick.
    EXPECT_TRUE(pending.changed);
    EXPECT_TRUE(buttons.clear->IsEnabled());

    // Clearing empties the hash but leaves `changed` set, since forgetting the signer is also a
    // change. It also disables Clear again.
    press(*buttons.clear);
    EXPECT_EQ(pending.hash, L"");
    EXPECT_TRUE(pending.changed);
    EXPECT_FALSE(buttons.clear->IsEnabled());
}

TEST_F(certificate_preselection_test, a_cancelled_pick_is_shown_and_keeps_the_choice) {
    // Starts with the signer already pending and unchanged, so Clear is enabled from the start.
    pending_hash pending{signer.cert.thumbprint(), false};
    auto const buttons = add_certificate_preselection(frame.get(), pending, settings, texts);
    EXPECT_TRUE(buttons.clear->IsEnabled());
    std::vector<std::wstring> shown;
    // The presenter's previous value is kept so it can be put back. Messages are captured as
    // "title: text" strings instead of being shown.
    auto const previous =
        set_error_presenter([&shown](std::wstring const& title, std::wstring const& text,
                                     message_icon) { shown.push_back(title + L": " + text); });

    testing::when_shown_modally<certificate_pick_dialog>(
        [](certificate_pick_dialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    press(*buttons.preselect);
    // Restored before any ASSERT can return early. Otherwise the installed presenter would keep a
    // reference to `shown` after this test's locals are gone.
    set_error_presenter(previous);

    ASSERT_EQ(shown.size(), 1u);
    // A find result of 0 means the shown message starts with this title.
    EXPECT_EQ(shown[0].find(L"Error getting certificate from user"), 0u) << shown[0];
    EXPECT_EQ(pending.hash, signer.cert.thumbprint());
    EXPECT_FALSE(pending.changed);
    EXPECT_TRUE(buttons.clear->IsEnabled());
}

} // namespace
} // namespace talvora::gui
