// The certificate selector of the windowed programs: a plug-in's or the core's request for
// a certificate opens the pick dialog; OK with a row gives it, Cancel gives 1223.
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

class certificate_selector_test : public testing::store_fixture {
protected:
    certificate_selector_test() { my.add(signer.cert); }

    testing::env_guard config_home{"XDG_CONFIG_HOME", (folder_ / "config").string()};
    testing::platform_dialogs_installed dialogs;
    testing::issued signer = testing::make_certificate({.common_name = "Zuzana Malá"});
    pki::cert_store my = pki::cert_store::open_system(L"My");
};

TEST_F(certificate_selector_test, ok_with_a_row_gives_it_and_cancel_gives_1223) {
    for (int const button : {wxID_OK, wxID_CANCEL}) {
        testing::when_shown_modally<certificate_pick_dialog>(
            [button](certificate_pick_dialog& dialog) {
                auto& list = dialog.list();
                ASSERT_EQ(list.GetItemCount(), 1);
                list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                testing::press(dialog, button);
            });
        if (button == wxID_OK)
            EXPECT_EQ(pki::select_from(my).thumbprint(), signer.cert.thumbprint());
        else
            EXPECT_EQ(testing::raised_by([this] { pki::select_from(my); }).code(),
                      error_code::cancelled);
    }
}

} // namespace
} // namespace talvora::gui
