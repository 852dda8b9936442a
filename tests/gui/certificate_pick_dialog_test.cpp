// Picking a certificate as a user does: the pre-selected one is taken without a dialog;
// without one the dialog asks, a clicked row and OK pick it, Cancel ends with code 1223.
#include "gui/gui_fixture.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

class certificate_pick_test : public testing::store_fixture {
protected:
    certificate_pick_test() {
        for (auto const* name : {"Anna Horváthová", "Boris Kollár"}) {
            people.push_back(testing::make_certificate({.common_name = name}));
            my.add(people.back().cert);
        }
    }
    // A dialog action still queued (no dialog came) runs now, while the test that queued it
    // is alive, never in the next test.
    ~certificate_pick_test() override { wxTheApp->ProcessPendingEvents(); }

    // Runs `action` on the modal pick dialog once it is shown, counting the dialogs shown.
    void when_asked(std::function<void(certificate_pick_dialog&)> action) {
        testing::when_shown_modally<certificate_pick_dialog>(
            [this, action](certificate_pick_dialog& dialog) {
                ++dialogs_shown;
                action(dialog);
            });
    }

    void click_row(certificate_pick_dialog& dialog, long row) {
        auto& list = dialog.list();
        testing::process_events_until([&list] { return list.IsShownOnScreen(); });
        wxRect rect;
        ASSERT_TRUE(list.GetItemRect(row, rect));
        testing::click_at(list.ClientToScreen(rect.GetPosition() + wxPoint{20, rect.height / 2}));
        testing::process_events_until(
            [&list, row] { return list.selected_row() == static_cast<std::size_t>(row); });
    }

    void press(certificate_pick_dialog& dialog, int button_id) {
        auto* const button = dialog.FindWindow(button_id);
        ASSERT_NE(button, nullptr);
        testing::click_at(button->GetScreenRect().GetPosition() + wxPoint{8, 8});
    }

    pki::cert_store my = pki::cert_store::open_system(L"My");
    std::vector<testing::issued> people;
    testing::temp_folder settings_folder;
    registry::product_settings settings{
        std::make_shared<registry::settings_store>(settings_folder / "settings")};
    int dialogs_shown = 0;
};

TEST_F(certificate_pick_test, a_preselected_certificate_in_my_is_taken_without_asking) {
    when_asked([](certificate_pick_dialog& dialog) { dialog.EndModal(wxID_CANCEL); });
    auto const wanted = people[1].cert.thumbprint();

    auto const picked = pick_certificate(nullptr, my, wanted, true, settings);

    EXPECT_EQ(picked.hash, wanted);
    EXPECT_EQ(picked.certificate.thumbprint(), wanted);
    wxTheApp->ProcessPendingEvents(); // the queued dialog action finds no dialog
    EXPECT_EQ(dialogs_shown, 0);
    EXPECT_EQ(settings.picked_cert_hash(), wanted);
}

TEST_F(certificate_pick_test,
       without_a_preselection_the_dialog_asks_and_the_clicked_row_is_picked) {
    std::wstring clicked;
    when_asked([this, &clicked](certificate_pick_dialog& dialog) {
        EXPECT_EQ(dialog.list().GetItemCount(), 2);
        EXPECT_EQ(dialog.list().selected_row(), std::nullopt);
        EXPECT_EQ(testing::accessible_name(dialog.list()), L"Select certificate");
        clicked = dialog.list().rows().cell(1, hash_column);
        click_row(dialog, 1);
        press(dialog, wxID_OK);
    });

    auto const picked = pick_certificate(nullptr, my, {}, true, settings);

    EXPECT_EQ(dialogs_shown, 1);
    EXPECT_EQ(picked.hash, clicked);
    EXPECT_EQ(picked.certificate.thumbprint(), clicked);
    EXPECT_EQ(settings.picked_cert_hash(), clicked);

    // The next pick without a pre-selection asks again, starting from the last one picked.
    when_asked([&clicked](certificate_pick_dialog& dialog) {
        auto const& list = dialog.list();
        ASSERT_TRUE(list.selected_row());
        EXPECT_EQ(list.rows().cell(*list.selected_row(), hash_column), clicked);
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_THROW(pick_certificate(nullptr, my, {}, true, settings), winapi_error);
    EXPECT_EQ(dialogs_shown, 2);
}
TEST_F(certificate_pick_test, cancel_raises_error_1223) {
    when_asked([this](certificate_pick_dialog& dialog) { press(dialog, wxID_CANCEL); });
    try {
        pick_certificate(nullptr, my, people[0].cert.thumbprint(), false, settings);
        ADD_FAILURE() << "a cancelled pick returned";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.code(), error_code::cancelled);
        EXPECT_EQ(error.message(), L"Error getting certificate from user");
    }
    EXPECT_EQ(dialogs_shown, 1); // not taken without asking: use_preselected is false
}

} // namespace
} // namespace talvora::gui
