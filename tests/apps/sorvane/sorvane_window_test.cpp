// The main window on a virtual display, driven as a user drives it: its menus and tool
// buttons, moving it, its place and size kept in the settings, the close question, and a
// sign-and-timestamp through the tool button against a local timestamp authority.
#include "command_ids.hpp"
#include "frame.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "support/env_guard.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "support/zip_tools.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/tool_panel.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"

#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <gtest/gtest.h>
#include <wx/generic/msgdlgg.h>

namespace talvora::sorvane {
namespace {

using testing::hierarchy;

// A static temp_folder, made on the first call and kept until the process ends. Every test points
// XDG_CONFIG_HOME at it, and the fixture's constructor empties its halvenor folder, so a settings
// file left by an earlier test of the same process does not reach the next one.
std::filesystem::path const& process_config_folder() {
    // The user's settings are found once per process: one folder serves every test of it.
    static testing::temp_folder const folder;
    return folder.path();
}

// Builds on store_fixture, whose folder_ holds the runtime folder and the documents. Members are
// built in declaration order, so both environment guards are in place before settings_ is made and
// before any window reads its settings.
class sorvane_window_test : public testing::store_fixture {
protected:
    sorvane_window_test() {
        std::filesystem::create_directories(runtime_);
        // Gives the owner alone every right, the 0700 that a folder under XDG_RUNTIME_DIR is
        // expected to have.
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        // Drops the window position, size and close question that an earlier test may have stored
        // in the shared folder.
        std::filesystem::remove_all(process_config_folder() / "halvenor");
    }
    // A test that ends with the window still open has it closed with the question turned off, so
    // no modal box is left waiting at the test's end.
    ~sorvane_window_test() override {
        if (window_ != nullptr) {
            close_without_asking();
        }
    }

    // The fixture never deletes the window. Close hands it back to the toolkit, which destroys it
    // later, and wait_until_gone waits for that.
    sorvane& open() {
        window_ = new sorvane{L"Talvora Signer and Timestamper"}; // the toolkit owns it
        testing::show_and_wait(*window_);
        return *window_;
    }

    // The question is turned off in the settings before Close. A window that asks would otherwise
    // show a modal box that nothing here answers.
    void close_without_asking() {
        settings_.set_do_app_close_query(false);
        window_->Close();
        wait_until_gone();
    }

    // Close does not destroy a top-level window at once. The window counts as gone when it leaves
    // wxTopLevelWindows. Only the address is compared, never dereferenced, because the object may
    // already be deleted. window_ is cleared even when the wait times out, so the destructor does
    // not close it a second time. The result says whether it went in time.
    bool wait_until_gone() {
        auto const* const closed = window_;
        bool const gone = testing::process_events_until([closed] {
            return std::ranges::find(wxTopLevelWindows, closed) == wxTopLevelWindows.end();
        });
        window_ = nullptr;
        return gone;
    }

    // Sends the menu event straight to the window, as choosing the menu item would. Events are
    // then processed for 200 ms with a condition that never holds, so the work the command posts
    // is done before the test looks.
    void run_command(int id) {
        wxCommandEvent command{wxEVT_MENU, id};
        window_->ProcessWindowEvent(command);
        testing::process_events_until([] { return false; }, std::chrono::milliseconds{200});
    }

    std::filesystem::path runtime_ = folder_ / "runtime";
    testing::env_guard runtime_variable_{"XDG_RUNTIME_DIR", runtime_.string()};
    testing::env_guard config_variable_{"XDG_CONFIG_HOME", process_config_folder().string()};
    // The programs' pictures, from the image archive the build packs.
    testing::env_guard pictures_{"TALVORA_DIR", TALVORA_PROGRAM_FOLDER};
    // The test's own view of the stored settings. Values set here before open are what the window
    // starts with, and values the window stores on closing are read back through it.
    registry::sorvane_settings settings_;
    // Null while no window is open; set by open, cleared by wait_until_gone.
    sorvane* window_ = nullptr;
};

TEST_F(sorvane_window_test, menus_offer_every_command_with_its_mnemonic) {
    auto& bar = *open().GetMenuBar();
    std::vector<std::wstring> titles;
    for (std::size_t menu = 0; menu < bar.GetMenuCount(); ++menu) {
        titles.push_back(bar.GetMenuLabel(menu).ToStdWstring());
    }
    EXPECT_EQ(titles,
              (std::vector<std::wstring>{L"&File", L"&Actions", L"&Tools", L"&Window", L"&Help"}));
    struct entry {
        int id;
        wchar_t const* label;
    };
    // Each command is looked up by its id in whichever menu holds it. The expected label keeps the
    // ampersand before its mnemonic letter.
    for (auto const& [id, label] : {
             entry{command_id::add_files, L"Add &files"},
             {command_id::add_directory, L"Add &directory"},
             {command_id::remove_all, L"&Remove all"},
             {command_id::verification_info, L"&Verification info"},
             {command_id::exit, L"E&xit"},
             {command_id::hash_dialog, L"H&ash dialog"},
             {command_id::hash_dialog_md5, L"&MD-5"},
             {command_id::hash_dialog_sha1, L"&SHA-1"},
             {command_id::hash, L"&Hash"},
             {command_id::sign, L"&Sign"},
             {command_id::timestamp, L"&Timestamp"},
             {command_id::sign_and_timestamp, L"Sign a&nd timestamp"},
             {command_id::merge, L"&Merge"},
             {command_id::verify, L"&Verify"},
             {command_id::homepage, L"&Homepage"},
             {command_id::install_ca_certificate, L"Install CA &certificate"},
             {command_id::install_ca_crl, L"Install CA C&RL"},
             {command_id::request_personal_certificate, L"Request a &personal certificate"},
             {command_id::show_publisher_certificate, L"&Show publisher certificate"},
             {command_id::settings, L"&Settings"},
             {command_id::move_to_center, L"Move to center"},
             {command_id::move_to_corner, L"Move to corner"},
             {command_id::contents, L"&Contents"},
             {command_id::online_documentation, L"&Online documentation"},
             {command_id::about, L"&About"},
         }) {
        auto const* const item = bar.FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetItemLabel().ToStdWstring(), label) << id;
    }
    // The web-site item is found by its menu and label, not by a command id.
    EXPECT_NE(bar.FindMenuItem(L"&Tools", L"Web site talvora.halvenor.example"), wxNOT_FOUND);
}

TEST_F(sorvane_window_test, tool_buttons_send_their_commands_and_show_their_labels) {
    auto& tools = open().tools();
    std::vector<int> ids;
    for (auto* const button : tools.buttons()) {
        ids.push_back(button->GetId());
    }
    EXPECT_EQ(ids, (std::vector<int>{command_id::exit, command_id::settings, command_id::sign,
                                     command_id::timestamp, command_id::sign_and_timestamp,
                                     command_id::merge, command_id::verify}));
    // Index 5 is the merge button in the order checked just above.
    auto& merge = *tools.buttons()[5];
    EXPECT_EQ(testing::accessible_name(merge), L"Merge signatures and timestamps");
    // Pointing at a button names it above the buttons.
    wxUIActionSimulator{}.MouseMove(merge.GetScreenRect().GetPosition() + wxPoint{8, 8});
    ASSERT_TRUE(
        testing::process_events_until([&] { return !tools.label().entries().entries().empty(); }));
    EXPECT_EQ(tools.label().entries().entries().back().text, L"Merge signatures and timestamps");
}

TEST_F(sorvane_window_test, moves_to_the_corner_and_to_the_centre_keeping_its_size) {
    auto& window = open();
    // Places the window at 300,200 with size 640×480 before it moves.
    window.SetSize(300, 200, 640, 480);
    run_command(command_id::move_to_corner);
    wxRect const screen = wxDisplay{&window}.GetGeometry();
    EXPECT_EQ(window.GetPosition(), screen.GetTopLeft());
    EXPECT_EQ(window.GetSize(), (wxSize{640, 480}));
    run_command(command_id::move_to_center);
    // The window's centre is its position plus half its size. On a 1280×1024 display it should sit
    // near 320,272, putting its centre at 640,512. A leeway of 2 pixels allows for rounding.
    wxPoint const centre = window.GetRect().GetPosition() + wxPoint{320, 240};
    EXPECT_LE(std::abs(centre.x - (screen.x + screen.width / 2)), 2);
    EXPECT_LE(std::abs(centre.y - (screen.y + screen.height / 2)), 2);
}

TEST_F(sorvane_window_test, opens_where_it_was_closed) {
    settings_.set_window_position({40, 50});
    settings_.set_window_size({700, 500});
    auto& window = open();
    EXPECT_EQ(window.GetPosition(), (wxPoint{40, 50}));
    EXPECT_EQ(window.GetSize(), (wxSize{700, 500}));
    window.SetSize(60, 70, 640, 480);
    // Events are processed for 200 ms so the move and resize reach the window before closing
    // stores its place and size.
    testing::process_events_until([] { return false; }, std::chrono::milliseconds{200});
    close_without_asking();
    auto const position = settings_.window_position();
    auto const size = settings_.window_size();
    ASSERT_TRUE(position && size);
    EXPECT_EQ(position->x, 60);
    EXPECT_EQ(position->y, 70);
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->height, 480);
}

TEST_F(sorvane_window_test, closing_asks_first_and_no_keeps_the_window) {
    settings_.set_do_app_close_query(true);
    auto& window = open();
    std::wstring asked;
    // The watch answers the question box as soon as it is shown, and keeps its text for the check.
    testing::modal_watch<wxGenericMessageDialog> const answer_no{[&](wxGenericMessageDialog& box) {
        asked = box.GetMessage().ToStdWstring();
        box.EndModal(wxID_NO);
    }};
    run_command(command_id::exit);
    EXPECT_EQ(asked, L"Are you sure you want to quit?");
    EXPECT_TRUE(window.IsShown());

    // A second watch answers Yes, and the window has to go.
    testing::modal_watch<wxGenericMessageDialog> const answer_yes{
        [](wxGenericMessageDialog& box) { box.EndModal(wxID_YES); }};
    run_command(command_id::exit);
    EXPECT_TRUE(wait_until_gone());
}

TEST_F(sorvane_window_test, about_shows_the_program_and_its_version) {
    open();
    run_command(command_id::about);
    wxGenericAboutDialog* box = nullptr;
    // The about box is found among the top-level windows, with no handle kept from the command
    // that opened it.
    ASSERT_TRUE(testing::process_events_until([&box] {
        for (auto* const window : wxTopLevelWindows)
            if ((box = dynamic_cast<wxGenericAboutDialog*>(window)) != nullptr)
                return true;
        return false;
    }));
    EXPECT_NE(box->GetTitle().Find(L"Talvora Signer and Timestamper"), wxNOT_FOUND);
    // A lambda cannot name itself, so it takes itself as its first argument to recurse. It
    // searches the child windows depth-first for a static text ending in the version.
    auto const names_version = [](auto const& self, wxWindow& window) -> bool {
        for (auto* const child : window.GetChildren()) {
            auto* const text = dynamic_cast<wxStaticText*>(child);
            if ((text != nullptr && text->GetLabel().EndsWith(L" 0.4.000")) || self(self, *child))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(names_version(names_version, *box));
    // The test destroys the box itself.
    box->Destroy();
}

TEST_F(sorvane_window_test, without_the_question_exit_closes_at_once) {
    settings_.set_do_app_close_query(false);
    open();
    run_command(command_id::exit);
    EXPECT_TRUE(wait_until_gone());
}

// While an action runs the window is disabled; files a later start hands over then are
// listed once it ends, and never under the running action.
TEST_F(sorvane_window_test, files_handed_over_during_an_action_are_listed_after_it) {
    auto& window = open();
    auto const document = folder_.write("late.txt", "late");
    // A disabled window stands for one that is running an action.
    window.Disable();
    window.add_files({document});
    window.request_attention();
    // Events are processed for half a second. A listing that ran while the window was disabled
    // would show up in that time.
    testing::process_events_until([] { return false; }, std::chrono::milliseconds{500});
    EXPECT_TRUE(window.items().paths().empty());
    window.Enable();
    EXPECT_TRUE(testing::process_events_until(
        [&] { return window.items().paths() == std::vector<std::filesystem::path>{document}; }));
}

TEST_F(sorvane_window_test, the_sign_and_timestamp_button_signs_and_timestamps_the_listed_files) {
    testing::test_tsa_server server;
    auto const& signer = hierarchy().signer;
    // The signer's key is stored under its certificate's thumbprint with a passphrase, and the
    // certificate goes into the "My" store. passphrase_answer is set to that same passphrase
    // below.
    pki::private_keys::store(signer.cert.thumbprint(), *signer.key, "passphrase",
                             {localisation::uncatalogued, L"store"});
    pki::import(pki::cert_store::open_system(L"My"), signer.cert);
    passphrase_answer = "passphrase";
    settings_.set_preselected_cert_hash(signer.cert.thumbprint());
    settings_.set_do_sign_metadata(registry::metadata_decision::never);
    // Timestamps come from the local server, so each timestamp shows up in server.requests().
    settings_.set_tsa_url(server.url());
    std::vector<std::filesystem::path> const documents{folder_.write("minutes.txt", "minutes"),
                                                       folder_.write("report.txt", "report")};
    auto& window = open();
    window.add_files(documents);
    ASSERT_EQ(window.items().paths(), documents);

    // Index 4 is the sign-and-timestamp button in the tool button order.
    auto& button = *window.tools().buttons()[4];
    testing::click_at(button.GetScreenRect().GetPosition() + wxPoint{8, 8});
    // Signing and timestamping both documents may take up to 60 seconds.
    ASSERT_TRUE(testing::process_events_until(
        [&] { return window.items().results(0) && window.items().results(1); },
        std::chrono::seconds{60}));
    // One timestamp request per document: two documents, two requests.
    EXPECT_EQ(server.requests().size(), 2u);
    for (std::size_t row = 0; row < documents.size(); ++row) {
        auto const results = window.items().results(row);
        ASSERT_EQ(results->signatures.size(), 1u);
        EXPECT_TRUE(results->signatures[0]->checked && results->signatures[0]->valid);
        ASSERT_EQ(results->timestamps.size(), 1u);
        EXPECT_TRUE(results->timestamps[0]->checked && results->timestamps[0]->valid);
        // Each document's archive, named by adding .talvora, has to hold an entry ending in
        // .tvasigtsp.
        auto const entries = testing::python_zip_listing(documents[row].string() + ".talvora");
        EXPECT_TRUE(std::ranges::any_of(
            entries, [](auto const& entry) { return entry.name.ends_with(".tvasigtsp"); }));
    }
}

} // namespace
} // namespace talvora::sorvane
