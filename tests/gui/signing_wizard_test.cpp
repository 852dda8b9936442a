// The signing wizard driven as a user drives it: through the quendal plug-in it signs a
// plug-in that the host then loads (until one byte of it changes), and it keeps the user on
// the certificate page until the certificate can sign code.
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "gui/prompt_helpers.hpp"
#include "support/env_guard.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/passphrase_dialog.hpp"
#include "talvora/gui/signing_wizard_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/plugins/pluggable_signer.hpp"
#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/signer_plugin.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

namespace talvora::gui {
namespace {

using ::testing::HasSubstr;
using testing::modal_watch;
using testing::press;

// The message private_keys::store is given for the case where it cannot store the test key. It is
// not taken from the catalogue.
constexpr localisation::catalogue_message storing_failed{localisation::uncatalogued,
                                                         L"Cannot store the test key"};

// Goes to the wizard's next page as a user does, with its Next button.
bool next_page(wxWizard& wizard,
               std::chrono::milliseconds give_up_after = std::chrono::seconds{10}) {
    // Remembers the current page and waits until another page is current. It returns false if the
    // wizard stays put within give_up_after, which is how a refused Next is detected.
    auto const* const before = wizard.GetCurrentPage();
    press(wizard, wxID_FORWARD);
    return testing::process_events_until([&] { return wizard.GetCurrentPage() != before; },
                                         give_up_after);
}

void click(wxWindow& control) {
    // Clicks 6 pixels right and down from the control's top-left corner on screen, so the control
    // must already be shown.
    testing::click_at(control.GetScreenRect().GetPosition() + wxPoint{6, 6});
}

// Selects the row of the certificate in the pick dialog and presses OK.
void pick(certificate_pick_dialog& dialog, pki::certificate const& wanted) {
    // Selects every row whose hash column equals the wanted thumbprint. If no row matches, OK is
    // still pressed, with nothing selected.
    auto& list = dialog.list();
    for (long row = 0; row < list.GetItemCount(); ++row) {
        if (list.rows().cell(static_cast<std::size_t>(row), hash_column) == wanted.thumbprint()) {
            list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    press(dialog, wxID_OK);
}

class signing_wizard_test : public testing::store_fixture {
protected:
    // Stores the vendor's private key under its thumbprint, with "vendor key" as the third
    // argument, the same text later typed into the passphrase dialog. It puts the vendor,
    // intermediate and root certificates into the My, CA and ROOT stores.
    signing_wizard_test() {
        pki::private_keys::store(vendor.cert.thumbprint(), *vendor.key, "vendor key",
                                 storing_failed);
        pki::cert_store::open_system(L"My").add(vendor.cert);
        pki::cert_store::open_system(L"CA").add(testing::hierarchy().intermediate.cert);
        pki::cert_store::open_system(L"ROOT").add(testing::hierarchy().root.cert);
    }

    // Points XDG_CONFIG_HOME into the fixture's folder so settings written during the test stay
    // there.
    testing::env_guard config_home{"XDG_CONFIG_HOME", (folder_ / "config").string()};
    testing::platform_dialogs_installed dialogs;
    testing::issued vendor =
        testing::make_certificate({.common_name = "Plug-in Vendor",
                                   .extended_usages = {pki::code_signing_usage},
                                   .key_slot = 6},
                                  &testing::hierarchy().intermediate);
};

TEST_F(signing_wizard_test, a_plugin_signed_through_the_wizard_is_loaded_until_one_byte_changes) {
    // The sample plug-in is copied so the test signs and then alters its own copy.
    auto const plugin = folder_ / "first.tvaplgsig";
    std::filesystem::copy_file(TEST_PLUGIN_FIRST_SIGNER, plugin);
    std::wstring summary;
    // Each modal_watch answers its dialog whenever that dialog is shown modally during signing.
    // The certificate pick dialog is answered with the vendor certificate.
    modal_watch<certificate_pick_dialog> const batch_choice{
        [this](certificate_pick_dialog& dialog) { pick(dialog, vendor.cert); }};
    // Walks the pages with Next, switches the digest to SHA-1 and waits until the radio reads as
    // set. It copies the summary label before Finish so the checks can run after the wizard is
    // gone.
    modal_watch<signing_wizard_dialog> const wizard{[&summary](signing_wizard_dialog& shown) {
        ASSERT_TRUE(next_page(shown)); // the certificate
        ASSERT_TRUE(next_page(shown)); // the digest
        click(shown.sha1());
        EXPECT_TRUE(testing::process_events_until([&] { return shown.sha1().GetValue(); }));
        ASSERT_TRUE(next_page(shown)); // the timestamp
        ASSERT_TRUE(next_page(shown)); // the summary
        summary = shown.summary().GetLabel().ToStdWstring();
        press(shown, wxID_FORWARD); // Finish
    }};
    modal_watch<passphrase_dialog> const unlock{[](passphrase_dialog& dialog) {
        testing::type_into(dialog.passphrase_field(), "vendor key");
        press(dialog, wxID_OK);
    }};
    {
        // The block makes the signer and the quendal plug-in it loaded go out of scope before the
        // signed file is loaded and altered.
        std::vector<plugins::signer_plugin> quendal;
        quendal.push_back(plugins::signer_plugin::bind(
            plugins::plugin_templ<plugins::unauthorized_file>::load(TEST_PLUGIN_QUENDAL)));
        plugins::pluggable_signer{std::move(quendal)}.sign(plugin);
    }
    // Only the wizard and passphrase handlers are required to have run. Whether the pick dialog
    // appeared is not checked.
    EXPECT_TRUE(wizard.acted() && unlock.acted());
    EXPECT_THAT(summary, HasSubstr(L"Signer: Plug-in Vendor\n"));
    EXPECT_THAT(summary, HasSubstr(L"Digest: SHA-1\n"));
    // Loading succeeds and reports approval by code signature, so the signature written through
    // the wizard is accepted by the host.
    EXPECT_EQ(plugins::load_plugin(plugin).approved_by(), plugins::approval::code_signature);

    std::ifstream in{plugin, std::ios::binary};
    std::string bytes{std::istreambuf_iterator<char>{in}, {}};
    in.close();
    // Flips the lowest bit of the middle byte and rewrites the file. Loading must then fail with
    // winapi_error.
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream{plugin, std::ios::binary | std::ios::trunc} << bytes;
    EXPECT_THROW(plugins::load_plugin(plugin), winapi_error);
}

TEST_F(signing_wizard_test, a_certificate_without_the_code_signing_usage_keeps_the_user_there) {
    auto const& unusable = testing::hierarchy().signer; // no code-signing usage
    pki::cert_store::open_system(L"My").add(unusable.cert);
    // The wizard is built directly with a certificate that cannot sign code. It is run here rather
    // than through a plug-in.
    signing_wizard_dialog wizard{
        nullptr, signing_wizard_model{{folder_ / "tool.tvaplgsig", unusable.cert}, L"", {}}};
    bool stayed = false;
    modal_watch<certificate_pick_dialog> const other_choice{
        [this](certificate_pick_dialog& dialog) { pick(dialog, vendor.cert); }};
    modal_watch<signing_wizard_dialog> const user{[&](signing_wizard_dialog& shown) {
        ASSERT_TRUE(next_page(shown)); // the certificate
        EXPECT_EQ(testing::accessible_name(shown.change_certificate()), L"Select certificate...");
        // A one-second limit keeps the expected refusal short. stayed records that Next did not
        // leave the certificate page.
        stayed = !next_page(shown, std::chrono::seconds{1});
        // The change button opens the pick dialog, which the other_choice watch answers with the
        // vendor certificate. Next then works.
        click(shown.change_certificate());
        EXPECT_TRUE(testing::process_events_until([&] { return other_choice.acted(); }));
        EXPECT_TRUE(next_page(shown)); // on to the digest now
        press(shown, wxID_CANCEL);
    }};
    // Cancelling makes run() return nothing, yet the model keeps the certificate picked last. No
    // signature file is written.
    EXPECT_FALSE(wizard.run().has_value());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(wizard.model().certificate().thumbprint(), vendor.cert.thumbprint());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "tool.tvaplgsig.p7s"));
}

} // namespace
} // namespace talvora::gui
