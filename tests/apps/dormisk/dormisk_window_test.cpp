// The PDF signer's window on a virtual display, started as -s -c starts it: it signs its
// files with the pre-selected certificate and a timestamp from a local authority and closes,
// judged by qpdf and pdfsig; a file it cannot sign gets one message and stays as it was.
#include "file_list.hpp"
#include "frame.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "pdf/pdf_fixture.hpp"
#include "settings_dialog.hpp"
#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/progress/progress_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/registry/settings.hpp"

#include <fstream>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <gtest/gtest.h>
#include <wx/generic/msgdlgg.h>

namespace talvora::dormisk {
namespace {

using testing::run_command;
using testing::shell_quote;

std::filesystem::path const& process_config_folder() {
    // The user's settings are found once per process: one folder serves every test of it.
    static testing::temp_folder const folder;
    return folder.path();
}

std::string contents_of(std::filesystem::path const& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class dormisk_window_test : public testing::store_fixture {
protected:
    dormisk_window_test() {
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(process_config_folder() / "halvenor");
        auto const& signer = testing::hierarchy().signer;
        pki::private_keys::store(signer.cert.thumbprint(), *signer.key, "passphrase",
                                 {localisation::uncatalogued, L"store"});
        pki::import(pki::cert_store::open_system(L"My"), signer.cert);
        passphrase_answer = "passphrase";
        settings_.set_preselected_cert_hash(signer.cert.thumbprint());
        settings_.set_timestamping_enabled(true);
        settings_.set_do_app_close_query(true); // auto-close never asks
    }

    std::filesystem::path pdf(std::string const& name) {
        auto const path = folder_.path() / name;
        std::ofstream{path, std::ios::binary} << pdf::testing::one_page_file();
        return path;
    }

    // Opens the window as "dormisk -s -c FILES" does and waits until it has closed itself.
    bool sign_and_close(std::vector<std::filesystem::path> const& files) {
        auto* const window = new dormisk{files, true, true}; // the toolkit owns it
        return testing::process_events_until(
            [window] {
                return std::ranges::find(wxTopLevelWindows, window) == wxTopLevelWindows.end();
            },
            std::chrono::seconds{60});
    }

    // Answers every error box with OK and keeps its texts.
    void collect_error_boxes() {
        watch_ = std::make_unique<testing::modal_watch<wxGenericMessageDialog>>(
            [this](wxGenericMessageDialog& box) {
                errors_.push_back((box.GetTitle() + L"\n" + box.GetMessage()).ToStdWstring());
                box.EndModal(wxID_OK);
                collect_error_boxes();
            });
    }

    std::filesystem::path runtime_ = folder_.path() / "runtime";
    testing::env_guard runtime_variable_{"XDG_RUNTIME_DIR", runtime_.string()};
    testing::env_guard config_variable_{"XDG_CONFIG_HOME", process_config_folder().string()};
    registry::dormisk_settings settings_;
    std::unique_ptr<testing::modal_watch<wxGenericMessageDialog>> watch_;
    std::vector<std::wstring> errors_;
};

TEST_F(dormisk_window_test, signs_and_timestamps_every_file_and_closes) {
    testing::test_tsa_server server;
    settings_.set_tsa_url(server.url());
    auto const a = pdf("a.pdf");
    auto const b = pdf("b.pdf");
    collect_error_boxes();
    ASSERT_TRUE(sign_and_close({a, b}));
    EXPECT_TRUE(errors_.empty()) << errors_.size();
    EXPECT_EQ(server.requests().size(), 2u);
    for (auto const& file : {a, b}) {
        auto const check = run_command("qpdf --check " + shell_quote(file.string()) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << check.output;
        auto const report = run_command("pdfsig " + shell_quote(file.string()) + " 2>&1").output;
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }
}

TEST_F(dormisk_window_test, without_a_preselected_certificate_the_pick_says_it_is_for_signing) {
    testing::test_tsa_server server;
    settings_.set_tsa_url(server.url());
    settings_.clear_preselected_cert_hash();
    std::wstring purpose;
    testing::modal_watch<gui::certificate_pick_dialog> const pick{
        [&purpose](gui::certificate_pick_dialog& dialog) {
            purpose = testing::accessible_name(dialog.list());
            dialog.list().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            dialog.EndModal(wxID_OK);
        }};
    collect_error_boxes();
    ASSERT_TRUE(sign_and_close({pdf("a.pdf")}));
    EXPECT_TRUE(errors_.empty()) << errors_.size();
    EXPECT_TRUE(pick.acted());
    EXPECT_EQ(purpose, L"Signing files");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(dormisk_window_test, a_file_that_cannot_be_signed_gets_one_message_and_stays_as_it_was) {
    testing::test_tsa_server server;
    settings_.set_tsa_url(server.url());
    auto const plain = pdf("plain.pdf");
    auto const encrypted = folder_.path() / "encrypted.pdf";
    ASSERT_EQ(run_command("qpdf --encrypt user owner 256 -- " + shell_quote(plain.string()) + " " +
                          shell_quote(encrypted.string()))
                  .exit_code,
              0);
    auto const before = contents_of(encrypted);
    collect_error_boxes();
    ASSERT_TRUE(sign_and_close({encrypted}));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(L"encrypted PDF files cannot be signed"), std::wstring::npos)
        << errors_[0];
    EXPECT_NE(errors_[0].find(L"encrypted.pdf"), std::wstring::npos) << errors_[0];
    EXPECT_EQ(contents_of(encrypted), before);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(dormisk_window_test, an_unreachable_authority_gets_one_message_and_the_file_stays) {
    std::wstring url;
    {
        testing::test_tsa_server gone;
        url = gone.url(); // nothing listens there once it has stopped
    }
    settings_.set_tsa_url(url);
    auto const a = pdf("a.pdf");
    collect_error_boxes();
    ASSERT_TRUE(sign_and_close({a}));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(L"a.pdf"), std::wstring::npos) << errors_[0];
    EXPECT_NE(errors_[0].find(L"connection to the server could not be established"),
              std::wstring::npos)
        << errors_[0];
    EXPECT_EQ(contents_of(a), pdf::testing::one_page_file());
}

// The batch runs on the window's thread: a close asked for while a file is being signed is
// carried out once the batch has ended, and never under it.
TEST_F(dormisk_window_test, a_close_while_a_file_is_signed_waits_for_the_batch) {
    auto server = std::make_unique<testing::test_tsa_server>();
    server->set_default_answer(testing::tsa_answer::silence);
    settings_.set_tsa_url(server->url());
    settings_.set_do_app_close_query(false);
    auto const a = pdf("a.pdf");
    collect_error_boxes();
    auto* const window = new dormisk{{a}, true, false}; // the toolkit owns it
    bool stayed_open = false;
    // Timers fire inside the batch's waits, as a user's clicks would.
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (server->requests().empty()) {
            return;
        }
        user.Stop();
        window->Close();
        stayed_open = std::ranges::find(wxTopLevelWindows, window) != wxTopLevelWindows.end() &&
                      !window->IsBeingDeleted();
        server.reset(); // the authority goes without answering
    });
    user.Start(20);
    ASSERT_TRUE(testing::process_events_until(
        [window] {
            return std::ranges::find(wxTopLevelWindows, window) == wxTopLevelWindows.end();
        },
        std::chrono::seconds{60}));
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_EQ(contents_of(a), pdf::testing::one_page_file());
}

// Cancel in the progress display says so while the current file finishes; the files after
// it are left alone.
TEST_F(dormisk_window_test, cancel_shows_cancelling_and_ends_the_batch_after_the_current_file) {
    auto server = std::make_unique<testing::test_tsa_server>();
    server->set_default_answer(testing::tsa_answer::silence);
    settings_.set_tsa_url(server->url());
    auto const a = pdf("a.pdf");
    auto const b = pdf("b.pdf");
    collect_error_boxes();
    auto* const window = new dormisk{{a, b}, true, true}; // the toolkit owns it
    std::wstring caption_after_cancel;
    wxTimer user;
    user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto const shown = std::ranges::find_if(wxTopLevelWindows, [](wxWindow* top) {
            return dynamic_cast<gui::progress_dialog*>(top) != nullptr;
        });
        if (server->requests().empty() || shown == wxTopLevelWindows.end()) {
            return;
        }
        user.Stop();
        auto& progress = dynamic_cast<gui::progress_dialog&>(**shown);
        wxCommandEvent click{wxEVT_BUTTON, progress.cancel_button().GetId()};
        click.SetEventObject(&progress.cancel_button());
        progress.cancel_button().ProcessWindowEvent(click);
        caption_after_cancel = progress.label().entries().entries().back().text;
        server.reset(); // the authority goes without answering: the current file fails
    });
    user.Start(20);
    ASSERT_TRUE(testing::process_events_until(
        [window] {
            return std::ranges::find(wxTopLevelWindows, window) == wxTopLevelWindows.end();
        },
        std::chrono::seconds{60}));
    EXPECT_EQ(caption_after_cancel, L"Cancelling current action");
    EXPECT_EQ(errors_.size(), 1u); // a's failure only: b was never tried
    EXPECT_EQ(contents_of(a), pdf::testing::one_page_file());
    EXPECT_EQ(contents_of(b), pdf::testing::one_page_file());
}

// The digest chosen in the settings dialog is the one the next signature uses; the
// authority's address can be edited only while timestamping is on.
TEST_F(dormisk_window_test, the_digest_chosen_in_the_settings_signs_the_next_file) {
    testing::test_tsa_server server;
    settings_.set_tsa_url(server.url());
    {
        auto const owner = testing::make_frame(L"settings");
        settings_dialog dialog{owner.get(), settings_};
        EXPECT_TRUE(dialog.tsa_url_field().IsEnabled());
        dialog.timestamping_box().SetValue(false);
        wxCommandEvent untick{wxEVT_CHECKBOX, dialog.timestamping_box().GetId()};
        untick.SetEventObject(&dialog.timestamping_box());
        dialog.timestamping_box().ProcessWindowEvent(untick);
        EXPECT_FALSE(dialog.tsa_url_field().IsEnabled());
        dialog.timestamping_box().SetValue(true);
        dialog.digest_choice().SetSelection(1);
        dialog.location_field().SetValue(L"Bratislava");
        testing::when_shown_modally<settings_dialog>([](settings_dialog& shown) {
            wxCommandEvent ok{wxEVT_BUTTON, wxID_OK};
            shown.ProcessWindowEvent(ok);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
    EXPECT_TRUE(settings_.sha256_signatures());
    auto const a = pdf("a.pdf");
    collect_error_boxes();
    ASSERT_TRUE(sign_and_close({a}));
    EXPECT_TRUE(errors_.empty());
    auto const report = run_command("pdfsig " + shell_quote(a.string()) + " 2>&1").output;
    EXPECT_NE(report.find("SHA-256"), std::string::npos) << report;
    EXPECT_NE(contents_of(a).find("/Location (Bratislava)"), std::string::npos);
}

// Without -c the window stays, and the file it signed stays listed as signed.
TEST_F(dormisk_window_test, a_signed_file_stays_listed_as_signed) {
    testing::test_tsa_server server;
    settings_.set_tsa_url(server.url());
    auto const a = pdf("a.pdf");
    auto* const window = new dormisk{{a}, true, false}; // the toolkit owns it
    ASSERT_TRUE(testing::process_events_until([&] { return window->files().is_signed(0); },
                                              std::chrono::seconds{60}));
    EXPECT_EQ(window->files().paths(), std::vector<std::filesystem::path>{a});
    EXPECT_EQ(window->files().GetItemText(0, 1), L"Signed");
    EXPECT_TRUE(window->files().unsigned_paths().empty());
    settings_.set_do_app_close_query(false);
    window->Close();
    testing::process_events_until([window] {
        return std::ranges::find(wxTopLevelWindows, window) == wxTopLevelWindows.end();
    });
}

// 150 files at once are added only when the user agrees; a text file and a file already
// listed are left out.
TEST_F(dormisk_window_test, many_files_are_added_only_after_the_question) {
    auto* const window = new dormisk{{}, false, false}; // the toolkit owns it
    std::vector<std::filesystem::path> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back(folder_.path() / ("file" + std::to_string(i) + ".pdf"));
    }
    for (int const answer : {wxID_NO, wxID_YES}) {
        std::wstring asked;
        testing::modal_watch<wxGenericMessageDialog> const reply{[&](wxGenericMessageDialog& box) {
            asked = box.GetMessage().ToStdWstring();
            box.EndModal(answer);
        }};
        window->add_files(many);
        EXPECT_EQ(asked, L"Do you really want to add 150 files ?");
        EXPECT_EQ(window->files().paths().size(), answer == wxID_YES ? 150u : 0u);
    }
    window->add_files({folder_.path() / "notes.txt", many[0], folder_.path() / "new.pdf"});
    EXPECT_EQ(window->files().paths().size(), 151u);
    EXPECT_EQ(window->files().paths().back(), folder_.path() / "new.pdf");
    settings_.set_do_app_close_query(false);
    window->Close();
    testing::process_events_until([window] {
        return std::ranges::find(wxTopLevelWindows, window) == wxTopLevelWindows.end();
    });
}

} // namespace
} // namespace talvora::dormisk
