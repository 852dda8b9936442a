// The HTTP credentials prompt driven as a user drives it: the dialog shows whom the
// credentials are for, typed ones reach the core's buffers, Cancel gives 1223.
#include "gui/gui_fixture.hpp"
#include "gui/prompt_helpers.hpp"
#include "support/raised_by.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/gui/credentials_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

using data::http::auth_challenge;
using data::http::auth_scheme;
using data::http::credential_chars;
using testing::press;
using testing::texts_shown;
using testing::type_into;

// Each test gets the prompt object, one fixed challenge and two empty credential buffers for the
// prompt to fill.
class credentials_dialog_test : public ::testing::Test {
protected:
    testing::platform_dialogs_installed dialogs;
    data::http::default_http_client_cred_dialog const ask{L"Talvora"};
    // Server, realm and scheme of the challenge. The realm has non-ASCII letters and an ampersand,
    // so the dialog must show it unchanged. Digest must appear as the text "Digest".
    auth_challenge const challenge{L"https://tsa.example.org:8443", L"Timestamps of Kováč & Co",
                                   auth_scheme::digest};
    // `credential_chars` buffers the prompt writes into. The tests read them back with `view()`
    // and `is_zero()`.
    credential_chars user_name;
    credential_chars password;
};

TEST_F(credentials_dialog_test, shows_whom_they_are_for_and_hands_over_what_is_typed) {
    bool shown = false;
    testing::when_shown_modally<credentials_dialog>([&](credentials_dialog& dialog) {
        shown = true;
        auto const texts = texts_shown(dialog);
        // Each fact only has to appear somewhere among the dialog's texts; their order is not
        // checked.
        for (auto const* fact : {L"https://tsa.example.org:8443", L"Timestamps of Kováč & Co",
                                 L"Digest", L"The server asks for a user name and a password."})
            EXPECT_NE(std::ranges::find(texts, fact), texts.end()) << fact;
        EXPECT_EQ(testing::accessible_name(dialog.user_name_field()), L"User name");
        EXPECT_EQ(testing::accessible_name(dialog.password_field()), L"Password");
        type_into(dialog.user_name_field(), "anna");
        type_into(dialog.password_field(), "s3cret pass");
        press(dialog, wxID_OK);
    });
    // Blocks in the modal dialog while the handler types and presses OK. The typed text is then in
    // the two buffers.
    ask(challenge, user_name, password);
    EXPECT_TRUE(shown);
    EXPECT_EQ(user_name.view(), L"anna");
    EXPECT_EQ(password.view(), L"s3cret pass");
}

TEST_F(credentials_dialog_test, cancel_fails_the_query_with_code_1223) {
    bool shown = false;
    testing::when_shown_modally<credentials_dialog>([&shown](credentials_dialog& dialog) {
        shown = true;
        // Half a password is typed before Cancel, so the test can check that nothing typed stays
        // in the buffer.
        type_into(dialog.password_field(), "half");
        press(dialog, wxID_CANCEL);
    });
    auto const error = testing::raised_by([this] { ask(challenge, user_name, password); });
    // Cancel surfaces as an error with this message and the cancelled code.
    EXPECT_EQ(error.message(), L"Error querying username and password");
    EXPECT_EQ(error.code(), error_code::cancelled);
    EXPECT_TRUE(shown);
    // After Cancel, the password buffer is all zeros, even though "half" had been typed.
    EXPECT_TRUE(password.is_zero());
}

} // namespace
} // namespace talvora::gui
