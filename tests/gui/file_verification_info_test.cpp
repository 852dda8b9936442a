// The verification information driven as a user drives it: the pages of a file never
// verified, moving between a signature and its timestamp, trusting an authority, and the
// metadata of a signature.
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/gui/file_verification_info.hpp"
#include "talvora/gui/metadata_read_only_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

// Waits for the window to be on screen, then clicks 6 pixels inside its top-left corner. The
// ASSERT inside this void helper ends only the helper, not the calling test.
void click(wxWindow& window) {
    ASSERT_TRUE(testing::process_events_until([&window] { return window.IsShownOnScreen(); }));
    testing::click_at(window.GetScreenRect().GetPosition() + wxPoint{6, 6});
}

// The text field among `window`'s descendants that screen readers call `name`.
wxTextCtrl* text_named(wxWindow& window, std::wstring const& name) {
    // Depth-first search: each child is checked before its own children, so the first match in
    // that order wins. Returns nullptr when nothing matches.
    for (auto* const child : window.GetChildren()) {
        if (auto* const text = dynamic_cast<wxTextCtrl*>(child);
            text && testing::accessible_name(*text) == name)
            return text;
        if (auto* const found = text_named(*child, name))
            return found;
    }
    return nullptr;
}

// Makes a default-built result marked checked, with the given validity. Any type with `checked`
// and `valid` members fits.
template <typename Result>
std::shared_ptr<Result> holding(bool valid) {
    auto made = std::make_shared<Result>();
    made->checked = true;
    made->valid = valid;
    return made;
}

// Chooses an entry as the list's own selection event would.
void choose(wxComboBox& list, int entry) {
    // `SetSelection` sends no event, so the combo box event is built and processed by hand. This
    // lets the page's handler update the status text and buttons, as it would after a user's
    // choice.
    list.SetSelection(entry);
    wxCommandEvent chosen{wxEVT_COMBOBOX, list.GetId()};
    chosen.SetInt(entry);
    list.GetEventHandler()->ProcessEvent(chosen);
}

// Results with two signatures and two timestamps: in each pair the failed one comes first, at
// index 0. The valid signature and the valid timestamp point at each other, which is what the "go
// to" buttons follow.
class file_verification_info_test : public testing::store_fixture {
protected:
    file_verification_info_test() {
        results.checked = results.valid = true;
        results.signatures = {holding<pki::signature_verification_result>(false),
                              holding<pki::signature_verification_result>(true)};
        // The valid signature, at index 1. The failed one has no signer, which gives its "missing"
        // status.
        auto const& signature = results.signatures[1];
        signature->signer = signer.cert;
        signature->signature_present = true;
        // One property, "sig_place", labelled "Place of signing" with the value "Nitra", saved
        // into the signature. The metadata test finds it by that label.
        data::metadata_document metadata;
        metadata.set_value(metadata.add_property(L"sig_place", L"Place of signing"), L"Nitra",
                           L"string");
        signature->metadata = metadata.save();
        auto const timestamp = holding<pki::timestamp_verification_result>(true);
        // The authority certificate goes into no store. That is why the timestamp's status says
        // the TSA is not trusted, and why installing it can be checked later.
        timestamp->tsa_certificate = authority.cert;
        timestamp->time = pki::make_timestamp_time(testing::now());
        // The two links go both ways, so the signature page can jump to the timestamp and the
        // timestamp page can jump back.
        timestamp->signature = signature;
        signature->timestamp = timestamp;
        results.timestamps = {holding<pki::timestamp_verification_result>(false), timestamp};
    }

    testing::issued signer = testing::make_certificate({.common_name = "Mária Sklenárová"});
    testing::issued authority = testing::make_certificate({.common_name = "Test TSA"});
    pki::file_verification_results results;
    std::vector<std::wstring> viewed; // certificates shown in the viewer
    // Records the display name of each certificate it is asked to show, in place of opening a
    // viewer dialog.
    certificate_viewer const viewer = [this](wxWindow*, pki::certificate const& cert) {
        viewed.push_back(cert.name(pki::name_kind::display));
    };
};

TEST_F(file_verification_info_test, a_file_never_verified_shows_nothing_checked) {
    // Empty results and no bitmap: the case of a file that was never verified.
    file_verification_info const dialog{nullptr, "/home/user/contract.odt",
                                        pki::file_verification_results{}, wxNullBitmap, viewer};
    EXPECT_EQ(dialog.GetName(), L"dialog");
    EXPECT_EQ(dialog.GetTitle(), L"/home/user/contract.odt");
    // Four pages. Page 0 holds the counts; the other tests reach signatures at page 2 and
    // timestamps at page 3.
    EXPECT_EQ(dialog.GetBookCtrl()->GetPageCount(), 4u);
    for (auto* const page :
         {&dialog.hashes_page(), &dialog.signatures_page(), &dialog.timestamps_page()}) {
        EXPECT_EQ(page->GetName(), L"panel");
        EXPECT_EQ(page->result_list().GetName(), L"comboBox");
        EXPECT_EQ(page->result_list().GetCount(), 0u);
        EXPECT_FALSE(page->result_list().IsEnabled());
        EXPECT_EQ(page->status().GetLabel(), L"Not checked");
    }
    EXPECT_EQ(testing::accessible_name(dialog.signatures_page().result_list()), L"Signatures");
    auto* const general = dialog.GetBookCtrl()->GetPage(0);
    // Each count's value is expected to be the sibling window right after its caption. A reordered
    // layout breaks this lookup even if the text is right.
    for (auto const* count : {L"Hash count: ", L"Signature count: ", L"Timestamp count: "}) {
        auto* const caption = general->FindWindowByLabel(count);
        ASSERT_NE(caption, nullptr) << count;
        auto const& children = general->GetChildren();
        auto const next = std::next(std::ranges::find(children, caption));
        ASSERT_NE(next, children.end());
        EXPECT_EQ((*next)->GetLabel(), L"0") << count;
    }
    // A lower bound on the dialog's size.
    EXPECT_GE(dialog.GetSize().x, 400);
    EXPECT_GE(dialog.GetSize().y, 500);
}

TEST_F(file_verification_info_test, a_signature_leads_to_its_timestamp_and_back) {
    // The handler runs inside the modal loop opened by `show_verification_info` further down.
    testing::when_shown_modally<file_verification_info>([this](file_verification_info& dialog) {
        auto* const book = dialog.GetBookCtrl();
        book->SetSelection(2);
        auto& signatures = dialog.signatures_page();
        EXPECT_EQ(signatures.result_list().GetString(0), L"Error");
        EXPECT_EQ(signatures.result_list().GetString(1), L"1 - Mária Sklenárová");
        // The failed signature is selected at first. It has no signer, hence the status, and no
        // timestamp, hence the disabled button.
        EXPECT_EQ(signatures.selected(), 0u); // the failed one first
        EXPECT_EQ(signatures.status().GetLabel(), L"Signer certificate is missing");
        auto* const to_timestamp = signatures.button_for(result_action::show_signature_timestamp);
        EXPECT_FALSE(to_timestamp->IsEnabled());

        choose(signatures.result_list(), 1);
        EXPECT_EQ(signatures.status().GetLabel(), L"The file is signed and the signature is valid");
        ASSERT_TRUE(to_timestamp->IsEnabled());
        // Following the link switches to page 3 and selects the linked timestamp, index 1. The
        // page switch is waited for because it happens in event handling.
        click(*to_timestamp);
        EXPECT_TRUE(testing::process_events_until([book] { return book->GetSelection() == 3; }));
        auto& timestamps = dialog.timestamps_page();
        EXPECT_EQ(timestamps.selected(), 1u);
        EXPECT_EQ(timestamps.result_list().GetSelection(), 1);
        EXPECT_EQ(timestamps.status().GetLabel(),
                  L"The file is timestamped but the TSA is not trusted");

        // Moving the signature page to entry 0 first makes the jump back observable: it must
        // select entry 1 again.
        choose(signatures.result_list(), 0); // elsewhere, so the way back is seen
        click(*timestamps.button_for(result_action::show_timestamped_signature));
        EXPECT_TRUE(testing::process_events_until([book] { return book->GetSelection() == 2; }));
        EXPECT_EQ(signatures.selected(), 1u);
        // With a viewer given, the signer's certificate goes to that callback, not to a dialog.
        click(*signatures.button_for(result_action::show_signer_certificate));
        EXPECT_TRUE(testing::process_events_until([this] { return !viewed.empty(); }));
        dialog.EndModal(wxID_OK);
    });
    // Blocks until the handler ends the modal dialog.
    show_verification_info(nullptr, "/home/user/contract.odt", results, viewer);
    EXPECT_EQ(viewed, std::vector<std::wstring>{L"Mária Sklenárová"});
}

// When `show_verification_info` gets no viewer, the built-in certificate viewer dialog is what
// opens.
TEST_F(file_verification_info_test, without_a_viewer_of_its_own_the_certificate_viewer_opens) {
    std::wstring subject;
    testing::when_shown_modally<file_verification_info>([&](file_verification_info& dialog) {
        dialog.GetBookCtrl()->SetSelection(2);
        auto& signatures = dialog.signatures_page();
        choose(signatures.result_list(), 1);
        // Declared inside the handler, so it watches only for the viewer opened by the click
        // below.
        testing::modal_watch<certificate_viewer_dialog> const watch{
            [&](certificate_viewer_dialog& shown) {
                subject = shown.general().GetItemText(0, 1).ToStdWstring();
                // Clicks the viewer's OK button to close it, so control returns to the
                // verification dialog.
                click(*shown.FindWindow(wxID_OK));
            }};
        click(*signatures.button_for(result_action::show_signer_certificate));
        EXPECT_TRUE(testing::process_events_until([&watch] { return watch.acted(); }));
        dialog.EndModal(wxID_OK);
    });
    show_verification_info(nullptr, "/home/user/contract.odt", results);
    EXPECT_NE(subject.find(L"CN = Mária Sklenárová"), std::wstring::npos) << subject;
}

TEST_F(file_verification_info_test, install_tsa_certificate_as_trusted_puts_it_into_trust) {
    auto const trust = pki::cert_store::open_system(L"Trust");
    // Precondition: the authority is not trusted before the click, so finding it later proves that
    // the install put it there.
    ASSERT_FALSE(trust.find(authority.cert.thumbprint()));
    testing::when_shown_modally<file_verification_info>([&](file_verification_info& dialog) {
        dialog.GetBookCtrl()->SetSelection(3);
        auto& timestamps = dialog.timestamps_page();
        EXPECT_EQ(timestamps.selected(), 0u);
        auto* const install = timestamps.button_for(result_action::install_tsa_certificate);
        // The install button starts disabled because the failed timestamp, selected first, has no
        // authority certificate.
        EXPECT_FALSE(install->IsEnabled()); // the failed timestamp has no authority
        choose(timestamps.result_list(), 1);
        click(*install);
        // Waits until the "Trust" store holds the authority, since the install runs in an event
        // handler.
        EXPECT_TRUE(testing::process_events_until(
            [&] { return trust.find(authority.cert.thumbprint()).has_value(); }));
        dialog.EndModal(wxID_OK);
    });
    show_verification_info(nullptr, "/home/user/contract.odt", results, viewer);
    // The certificate stays in the store after the dialog has closed.
    EXPECT_TRUE(trust.find(authority.cert.thumbprint()));
}

TEST_F(file_verification_info_test, show_signature_metadata_opens_the_stored_properties) {
    std::wstring shown_title;
    std::wstring shown_value;
    testing::when_shown_modally<file_verification_info>([&](file_verification_info& dialog) {
        dialog.GetBookCtrl()->SetSelection(2);
        auto& signatures = dialog.signatures_page();
        choose(signatures.result_list(), 1);
        testing::modal_watch<metadata_read_only_dialog> const watch{
            [&](metadata_read_only_dialog& metadata) {
                shown_title = metadata.GetTitle().ToStdWstring();
                // The value field is found by its accessible name, which is the property's label.
                auto* const value = text_named(metadata, L"Place of signing");
                // If the field is missing, `shown_value` stays empty and the final EXPECT reports
                // it, so no null pointer is dereferenced.
                if (value != nullptr)
                    shown_value = value->GetValue().ToStdWstring();
                click(*metadata.FindWindow(wxID_OK));
            }};
        click(*signatures.button_for(result_action::show_signature_metadata));
        EXPECT_TRUE(testing::process_events_until([&watch] { return watch.acted(); }));
        dialog.EndModal(wxID_OK);
    });
    show_verification_info(nullptr, "/home/user/contract.odt", results, viewer);
    EXPECT_EQ(shown_title, L"Signature metadata");
    EXPECT_EQ(shown_value, L"Nitra");
}

} // namespace
} // namespace talvora::gui
