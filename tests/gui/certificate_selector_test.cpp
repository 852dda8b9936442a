// The certificate selector of the windowed programs: a plug-in's or the core's request for
// a certificate opens the pick dialog, titled and explained as asked and starting on the
// pre-selected row; OK with a row gives it, Cancel gives 1223.
#include "gui/gui_fixture.hpp"
#include "gui/prompt_helpers.hpp"
#include "support/env_guard.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

// Two certificates in "My" give the pick dialog exactly two rows, which the first test asserts.
class certificate_selector_test : public testing::store_fixture {
protected:
    certificate_selector_test() {
        my.add(signer.cert);
        my.add(approver.cert);
    }

    // Points XDG_CONFIG_HOME into the fixture's folder for this test only. The guard restores it
    // when the fixture is destroyed.
    testing::env_guard config_home{"XDG_CONFIG_HOME", (folder_ / "config").string()};
    testing::platform_dialogs_installed dialogs;
    testing::issued signer = testing::make_certificate({.common_name = "Zuzana Malá"});
    testing::issued approver = testing::make_certificate({.common_name = "Peter Veľký"});
    pki::cert_store my = pki::cert_store::open_system(L"My");
};

TEST_F(certificate_selector_test, ok_with_a_row_gives_it_and_cancel_gives_1223) {
    // Runs the same flow once per button, registering a new modal handler on each pass, since each
    // `select_from` call opens its own dialog.
    for (int const button : {wxID_OK, wxID_CANCEL}) {
        std::wstring first_row;
        testing::when_shown_modally<certificate_pick_dialog>(
            [button, &first_row](certificate_pick_dialog& dialog) {
                auto& list = dialog.list();
                ASSERT_EQ(list.GetItemCount(), 2);
                list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                // The hash of the selected row is read inside the dialog, before it closes, so the
                // OK result can be compared against it.
                first_row = list.rows().cell(0, hash_column);
                testing::press(dialog, button);
            });
        // Called without options, `select_from` opens the dialog with no preselection. Cancel
        // surfaces as an error carrying the cancelled code, not as an empty certificate.
        if (button == wxID_OK)
            EXPECT_EQ(pki::select_from(my).thumbprint(), first_row);
        else
            EXPECT_EQ(testing::raised_by([this] { pki::select_from(my); }).code(),
                      error_code::cancelled);
    }
}

TEST_F(certificate_selector_test, the_dialog_tells_the_request_and_starts_on_its_preselection) {
    auto const wanted = approver.cert.thumbprint();
    std::wstring title;
    std::vector<std::wstring> texts;
    std::wstring list_name;
    testing::when_shown_modally<certificate_pick_dialog>([&](certificate_pick_dialog& dialog) {
        title = dialog.GetTitle().ToStdWstring();
        texts = testing::texts_shown(dialog);
        list_name = testing::accessible_name(dialog.list());
        // No row is selected by hand here, so OK returns whatever the dialog started on. The
        // result matching `wanted` is what proves the preselection.
        testing::press(dialog, wxID_OK); // on the row it started on
    });

    auto const chosen = pki::select_from(
        my, {.title = L"Plug-ins", .purpose = L"Approval of plug-in files", .preselected = wanted});

    EXPECT_EQ(chosen.thumbprint(), wanted);
    EXPECT_EQ(title, L"Plug-ins");
    // The purpose is the dialog's only static text, and it also serves as the list's accessible
    // name.
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Approval of plug-in files"});
    EXPECT_EQ(list_name, L"Approval of plug-in files");
}

} // namespace
} // namespace talvora::gui
