// The certificate viewer as a user meets it: opened with Detail from the certificate pick
// dialog, showing the certificate's subject and its chain up to the trusted root.
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

namespace talvora::gui {
namespace {

// Returns the text in column `index` of every row, top to bottom. An empty list gives an empty
// vector.
std::vector<std::wstring> column(wxListCtrl& list, int index) {
    std::vector<std::wstring> texts;
    for (long row = 0; row < list.GetItemCount(); ++row)
        texts.push_back(list.GetItemText(row, index).ToStdWstring());
    return texts;
}

// Root, intermediate and signer go into the ROOT, CA and My stores. That lets the viewer build the
// signer's chain all the way to a trusted root.
class certificate_viewer_test : public testing::store_fixture {
protected:
    certificate_viewer_test() {
        pki::cert_store::open_system(L"ROOT").add(h.root.cert);
        pki::cert_store::open_system(L"CA").add(h.intermediate.cert);
        pki::cert_store::open_system(L"My").add(h.signer.cert);
    }

    testing::test_hierarchy const& h = testing::hierarchy();
};

TEST_F(certificate_viewer_test, detail_shows_the_selected_certificate_and_its_chain) {
    std::vector<std::wstring> general;
    std::vector<std::wstring> chain;
    std::wstring list_name;
    // The viewer handler must exist before the picker opens, because Detail opens the viewer from
    // inside the picker's modal loop. It records the general and chain columns, then closes the
    // viewer.
    testing::modal_watch<certificate_viewer_dialog> const viewer{
        [&](certificate_viewer_dialog& shown) {
            general = column(shown.general(), 1);
            chain = column(shown.chain(), 0);
            list_name = testing::accessible_name(shown.chain());
            shown.EndModal(wxID_OK);
        }};
    testing::when_shown_modally<certificate_pick_dialog>([&](certificate_pick_dialog& picker) {
        // The Detail button is found by its visible label, as a user would find it.
        auto* const detail = wxWindow::FindWindowByLabel(L"Detail", &picker);
        ASSERT_NE(detail, nullptr);
        // A real pointer click needs the button on screen. The click lands 8 pixels inside its
        // top-left corner.
        ASSERT_TRUE(testing::process_events_until([detail] { return detail->IsShownOnScreen(); }));
        testing::click_at(detail->GetScreenRect().GetPosition() + wxPoint{8, 8});
        // Waits until the viewer handler has run and filled `chain`, so the picker is not closed
        // first.
        EXPECT_TRUE(testing::process_events_until([&chain] { return !chain.empty(); }));
        picker.EndModal(wxID_CANCEL);
    });
    // Cancelling the picker makes `pick_certificate` throw `winapi_error`. The test only needs the
    // dialogs to have run.
    EXPECT_THROW(pick_certificate(nullptr, pki::cert_store::open_system(L"My"),
                                  h.signer.cert.thumbprint(), false),
                 winapi_error);

    ASSERT_FALSE(general.empty());
    EXPECT_NE(general[0].find(L"CN = Alice Signer"), std::wstring::npos) << general[0];
    // The chain list runs from the signer up to the root, one display name per row.
    EXPECT_EQ(chain, (std::vector{h.signer.cert.name(pki::name_kind::display),
                                  h.intermediate.cert.name(pki::name_kind::display),
                                  h.root.cert.name(pki::name_kind::display)}));
    EXPECT_EQ(list_name, L"Certification path");
}

} // namespace
} // namespace talvora::gui
