// The certificate import dialog driven as a user drives it: the PKCS#12 file's password and
// a new passphrase typed, OK, and the certificate is in the store with its key.
#include "gui/gui_fixture.hpp"
#include "gui/prompt_helpers.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/certificate_import_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

using testing::type_into;
// The fixture writes the PKCS#12 file that the dialog is opened on.
class certificate_import_dialog_test : public testing::store_fixture {
protected:
    std::filesystem::path write_pkcs12() const {
        auto const& h = testing::hierarchy();
        // The file holds the signer with the intermediate and root, protected by "file pass";
        // "Alice" is the last argument.
        auto const p12 =
            testing::make_pkcs12(h.signer, {&h.intermediate, &h.root}, "file pass", "Alice");
        return folder_.write("alice.p12", {reinterpret_cast<char const*>(p12.data()), p12.size()});
    }
};

TEST_F(certificate_import_dialog_test, a_pkcs12_file_is_imported_with_a_new_key_passphrase) {
    auto const& signer = testing::hierarchy().signer;
    std::wstring refused;
    // The action is registered before ShowModal, because ShowModal blocks until the dialog ends.
    testing::when_shown_modally<certificate_import_dialog>(
        [&refused](certificate_import_dialog& dialog) {
            EXPECT_EQ(testing::accessible_name(dialog.password_field()), L"Password of the file");
            // For a PKCS#12 file the store cannot be chosen.
            EXPECT_FALSE(dialog.store_choice().IsEnabled());
            // A wrong password first: the dialog must stay open and report the refusal in its
            // outcome label.
            type_into(dialog.password_field(), "wrong pass");
            type_into(dialog.passphrase_field(), "new key pass");
            type_into(dialog.confirmation_field(), "new key pass");
            testing::press(dialog, wxID_OK);
            // The refusal shows up later, through events, so the test waits for the outcome label
            // to get text.
            EXPECT_TRUE(testing::process_events_until(
                [&dialog] { return !dialog.outcome().GetLabel().empty(); }));
            refused = dialog.outcome().GetLabelText().ToStdWstring();

            // All three fields are typed again before the second OK.
            type_into(dialog.password_field(), "file pass");
            type_into(dialog.passphrase_field(), "new key pass");
            type_into(dialog.confirmation_field(), "new key pass");
            testing::press(dialog, wxID_OK);
        });
    certificate_import_dialog dialog{nullptr, write_pkcs12()};
    // ShowModal returns OK only after the second, correct attempt.
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_NE(refused.find(L"Error importing certificate"), std::wstring::npos) << refused;
    EXPECT_EQ(dialog.imported(),
              std::vector<std::wstring>{signer.cert.name(pki::name_kind::display)});
    // The certificate is in My, and its key opens with the new passphrase, so the key was
    // protected anew on import.
    EXPECT_TRUE(pki::cert_store::open_system(L"My").find(signer.cert.thumbprint()));
    EXPECT_NO_THROW(pki::private_keys::unlock(signer.cert.thumbprint(), "new key pass",
                                              {localisation::uncatalogued, L"Error"}));
}

} // namespace
} // namespace talvora::gui
