// The key passphrase prompt driven as a user drives it: the dialog names the certificate
// whose key is locked, a typed passphrase unlocks the key, Cancel declines.
#include "gui/gui_fixture.hpp"
#include "gui/prompt_helpers.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/passphrase_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

using testing::press;
using testing::texts_shown;

// Each test stores the owner's key locked by a passphrase and adds the certificate to the user's
// My store, so opening that key has to ask for the passphrase.
class passphrase_dialog_test : public testing::store_fixture {
protected:
    passphrase_dialog_test() {
        // This 16-character passphrase is the one the first test types; the position 16 it waits
        // for is its length.
        pki::private_keys::store(owner.cert.thumbprint(), *owner.key, "correct horse 42",
                                 {localisation::uncatalogued, L"Error storing key"});
        pki::cert_store::open_system(L"My").add(owner.cert);
    }

    // Declared before the certificate, so the program's prompts are installed before the
    // certificate is made and are put back after it is destroyed.
    testing::platform_dialogs_installed dialogs;
    testing::issued owner = testing::make_certificate({.common_name = "Ondrej Kováč"});
};

// The dialog must show the owner's common name and thumbprint as static texts. The typed
// passphrase then lets the context call below open the key without throwing.
TEST_F(passphrase_dialog_test, the_typed_passphrase_unlocks_the_named_certificates_key) {
    bool shown = false;
    testing::when_shown_modally<passphrase_dialog>([&](passphrase_dialog& dialog) {
        shown = true;
        auto const texts = texts_shown(dialog);
        EXPECT_NE(std::ranges::find(texts, L"Ondrej Kováč"), texts.end());
        EXPECT_NE(std::ranges::find(texts, owner.cert.thumbprint()), texts.end());
        auto& field = dialog.passphrase_field();
        EXPECT_EQ(testing::accessible_name(field), L"Passphrase");
        field.SetFocus();
        wxUIActionSimulator{}.Text("correct horse 42");
        EXPECT_TRUE(
            testing::process_events_until([&field] { return field.GetLastPosition() == 16; }));
        press(dialog, wxID_OK);
    });
    // This key request is what opens the prompt whose handler was registered above.
    EXPECT_NO_THROW(owner.cert.context(false, true));
    EXPECT_TRUE(shown);
}

TEST_F(passphrase_dialog_test, cancel_declines_and_the_key_stays_locked) {
    testing::when_shown_modally<passphrase_dialog>(
        [](passphrase_dialog& dialog) { press(dialog, wxID_CANCEL); });
    // The same call that succeeds with a typed passphrase fails with the cancelled code when the
    // prompt is cancelled.
    auto const error = testing::raised_by([this] { owner.cert.context(false, true); });
    EXPECT_EQ(error.code(), error_code::cancelled);
}

// A token's PIN is asked for in the same dialog, worded for a PIN, with the token named and
// its warning passed on.
TEST_F(passphrase_dialog_test, a_token_pin_is_asked_for_with_the_tokens_name_and_warning) {
    // final_try is the warning level whose sentence about one more wrong PIN is looked for below.
    pki::passphrase_request const request{L"Ondrej Kováč", owner.cert.thumbprint(),
                                          pki::secret_kind::token_pin, L"Signing card",
                                          pki::pin_warning::final_try};
    testing::when_shown_modally<passphrase_dialog>([&](passphrase_dialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), L"Token PIN");
        auto const texts = texts_shown(dialog);
        EXPECT_NE(std::ranges::find(texts, L"Signing card"), texts.end());
        EXPECT_TRUE(std::ranges::any_of(texts, [](std::wstring const& text) {
            return text.find(L"one more wrong PIN locks the token") != std::wstring::npos;
        }));
        auto& field = dialog.passphrase_field();
        EXPECT_EQ(testing::accessible_name(field), L"PIN");
        // ChangeValue sets the text directly, without keystrokes or change events.
        field.ChangeValue("4711");
        press(dialog, wxID_OK);
    });
    utils::secret_buffer pin;
    // The dialog is asked for directly, not through a key, and the secret buffer must hold exactly
    // what was put in the field.
    EXPECT_TRUE(ask_passphrase_in_dialog(request, pin));
    EXPECT_EQ(pin.view(), "4711");
}

// on_main_thread hands the function to the main thread and returns its answer to the worker. The
// main thread has to keep processing events, as the wait loop does, or the worker would never get
// that answer.
TEST(main_thread_call, a_worker_threads_question_is_answered_on_the_main_thread) {
    std::atomic<bool> done = false;
    bool asked_on_main = false;
    std::thread worker{[&] {
        asked_on_main = on_main_thread([] { return wxIsMainThread(); });
        done = true;
    }};
    EXPECT_TRUE(testing::process_events_until([&done] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(asked_on_main);
}

} // namespace
} // namespace talvora::gui
