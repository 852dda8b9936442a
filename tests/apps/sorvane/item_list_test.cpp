// The item list in a test frame on a virtual display, driven as a user drives it: files
// added, actions run against a local timestamp authority, questions and messages answered.
#include "apps/sorvane/items/item_actions.hpp"
#include "apps/sorvane/items/item_list.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "support/command.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "support/zip_tools.hpp"
#include "talvora/gui/file_verification_info.hpp"
#include "talvora/gui/hash_match_dialog.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/progress/progress_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>

namespace talvora::sorvane {
namespace {

using testing::hierarchy;
using testing::tsa_answer;
using clock_type = std::chrono::steady_clock;

// Answers every message box of the list as it appears, and keeps what each said.
class message_boxes {
public:
    // The timer polls every 20 ms, and wx timers fire in the event loop of whichever modal dialog
    // is running, so boxes are answered while a list call is still blocked in one.
    explicit message_boxes(int answer = wxID_OK) : answer_{answer} {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
        timer_.Start(20);
    }

    // What one box said and when it was found. The cancel test uses the time to measure how
    // quickly a box followed its click.
    struct seen {
        std::wstring title;
        std::wstring text;
        clock_type::time_point when;
    };
    std::vector<seen> const& boxes() const noexcept { return boxes_; }

private:
    // Only modal wxGenericMessageDialog windows are caught, so boxes of any other class go
    // unanswered. At most one box is ended per tick.
    void look() {
        for (auto* const window : wxTopLevelWindows) {
            auto* const box = dynamic_cast<wxGenericMessageDialog*>(window);
            if (box && box->IsModal()) {
                boxes_.push_back({box->GetTitle().ToStdWstring(), box->GetMessage().ToStdWstring(),
                                  clock_type::now()});
                // With the default OK answer, a yes/no box gets Yes. Any other answer is passed on
                // as it stands; for example, wxID_NO declines a yes/no question.
                box->EndModal(answer_ == wxID_OK && (box->GetMessageDialogStyle() & wxYES_NO)
                                  ? wxID_YES
                                  : answer_);
                return;
            }
        }
    }

    int answer_;
    wxTimer timer_;
    std::vector<seen> boxes_;
};

// Stores the signer's key under "passphrase" and imports its certificate into the "My" store, then
// preselects it. Metadata is set to never, which by the metadata_choice rule asks no question. The
// authority is the local server. The list is built only after these settings, inside a frame that
// is shown and waited for.
class item_list_test : public testing::store_fixture {
protected:
    item_list_test() {
        auto const& signer = hierarchy().signer;
        pki::private_keys::store(signer.cert.thumbprint(), *signer.key, "passphrase",
                                 {localisation::uncatalogued, L"store"});
        pki::import(pki::cert_store::open_system(L"My"), signer.cert);
        // The same passphrase that the key was stored under just above.
        passphrase_answer = "passphrase";
        settings.set_preselected_cert_hash(signer.cert.thumbprint());
        settings.set_do_sign_metadata(registry::metadata_decision::never);
        settings.set_tsa_url(server.url());
        // Created with new because the frame, as its wx parent, destroys it; list is only a
        // pointer into that frame.
        list = new item_list{frame.get(), list_context{images, settings, {}}};
        testing::show_and_wait(*frame);
    }

    // The names are zero-padded so that their list order is their creation order. For example, i =
    // 7 writes "doc00007.txt" containing "document doc00007.txt".
    std::vector<std::filesystem::path> write_documents(std::size_t count) {
        std::vector<std::filesystem::path> written;
        for (std::size_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "doc%05zu.txt", i);
            written.push_back(documents.write(name, std::string{"document "} + name));
        }
        return written;
    }

    // A document's archive sits beside it, named as the document's path with ".talvora" appended.
    static bool has_archive(std::filesystem::path const& document) {
        return std::filesystem::exists(document.string() + ".talvora");
    }

    testing::test_tsa_server server;
    registry::sorvane_settings settings{
        std::make_shared<registry::settings_store>(folder_ / "settings")};
    gui::image_store images{{TALVORA_PROGRAM_FOLDER}};
    testing::temp_folder documents;
    testing::frame_owner frame = testing::make_frame(L"items");
    item_list* list = nullptr;
};

TEST_F(item_list_test, signs_and_timestamps_five_files_and_shows_the_results) {
    auto const written = write_documents(5);
    list->add_files(written);
    message_boxes const boxes;
    list->run_action(action::sign_and_timestamp);

    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(server.requests().size(), 5u);
    ASSERT_EQ(list->paths(), written);
    for (std::size_t row = 0; row < written.size(); ++row) {
        SCOPED_TRACE(written[row]);
        std::vector<std::string> names;
        for (auto const& entry : testing::python_zip_listing(written[row].string() + ".talvora"))
            names.push_back(entry.name);
        std::ranges::sort(names);
        auto const file = written[row].filename().string();
        EXPECT_EQ(names.size(), 3u);
        EXPECT_TRUE(std::ranges::any_of(
            names, [&](auto const& n) { return n.ends_with("." + file + ".tvasigtsp"); }));
        auto const results = list->results(row);
        ASSERT_TRUE(results);
        ASSERT_EQ(results->signatures.size(), 1u);
        EXPECT_TRUE(results->signatures[0]->checked && results->signatures[0]->valid);
        ASSERT_EQ(results->timestamps.size(), 1u);
        EXPECT_TRUE(results->timestamps[0]->checked && results->timestamps[0]->valid);
    }
}

TEST_F(item_list_test, signs_many_files_in_list_order_and_stops_at_one_gone_from_the_list) {
    // With more than one processor the signatures are made ahead on worker threads: each
    // archive must still hold its own document's signature, and a file gone from the list
    // still ends the run there, with the signatures made ahead of it dropped.
    auto const written = write_documents(40);
    list->add_files(written);
    // The 26th file (row 25) is moved only after it was listed, so the action finds it at that
    // point of the run.
    std::filesystem::rename(written[25], written[25].string() + ".moved");
    message_boxes const boxes;
    list->run_action(action::sign);

    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes()[0].title, L"The listed file was moved or deleted");
    // Rows before the moved file were signed. Row 25 itself is not checked.
    for (std::size_t row = 0; row < 25; ++row) {
        SCOPED_TRACE(row);
        auto const results = list->results(row);
        ASSERT_TRUE(results);
        ASSERT_EQ(results->signatures.size(), 1u);
        EXPECT_TRUE(results->signatures[0]->checked && results->signatures[0]->valid);
    }
    // No file after the moved one gets an archive, even though its signature may already have been
    // made ahead.
    for (std::size_t row = 26; row < written.size(); ++row)
        EXPECT_FALSE(has_archive(written[row])) << row;
}

// The authority grants the first two requests and rejects the third. The test expects exactly one
// box and three requests. The first two documents keep their archives and the last two get none;
// row 2 is not checked.
TEST_F(item_list_test, an_error_on_the_third_of_five_is_shown_once_and_ends_the_action) {
    auto const written = write_documents(5);
    list->add_files(written);
    server.script({tsa_answer::grant, tsa_answer::grant, tsa_answer::reject});
    message_boxes const boxes;
    list->run_action(action::sign_and_timestamp);

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, L"Timestamp Authority response failure");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(has_archive(written[0]));
    EXPECT_TRUE(has_archive(written[1]));
    EXPECT_FALSE(has_archive(written[3]));
    EXPECT_FALSE(has_archive(written[4]));
    // The follow-up verification still ran over every item.
    ASSERT_TRUE(list->results(0));
    EXPECT_EQ(list->results(0)->signatures.size(), 1u);
    ASSERT_TRUE(list->results(4));
    // Row 4 still has results, but with no signatures, because it was verified without being
    // signed.
    EXPECT_TRUE(list->results(4)->signatures.empty());
}

// The authority never answers. The timer clicks Cancel on the progress dialog once the server has
// seen a request, so the cancel lands on a request in flight. It also records whether the frame
// was enabled at that moment.
TEST_F(item_list_test, cancel_stops_a_request_to_a_silent_authority) {
    auto const written = write_documents(2);
    list->add_files(written);
    server.set_default_answer(tsa_answer::silence);
    message_boxes const boxes;
    std::optional<clock_type::time_point> cancelled_at;
    std::optional<bool> frame_enabled_while_running;
    wxTimer canceller;
    canceller.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // cancelled_at makes the click happen only once; an empty request list means the first
        // request has not arrived yet.
        if (cancelled_at || server.requests().empty())
            return;
        for (auto* const window : wxTopLevelWindows) {
            if (auto* const dialog = dynamic_cast<gui::progress_dialog*>(window)) {
                frame_enabled_while_running = frame->IsEnabled();
                // A wxEVT_BUTTON event with the button as its object, processed by the button, is
                // what a real click delivers.
                wxCommandEvent click{wxEVT_BUTTON, wxID_CANCEL};
                click.SetEventObject(&dialog->cancel_button());
                cancelled_at = clock_type::now();
                dialog->cancel_button().ProcessWindowEvent(click);
                return;
            }
        }
    });
    canceller.Start(20);
    list->run_action(action::timestamp);

    ASSERT_TRUE(cancelled_at);
    EXPECT_EQ(frame_enabled_while_running, false); // no second action can start meanwhile
    EXPECT_TRUE(frame->IsEnabled());
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes()[0].text, L"Action cancelled by user");
    EXPECT_EQ(boxes.boxes()[0].title, L"Message");
    // Far sooner than the authority's silence would end (a receive time-out of 30 s).
    EXPECT_LT(boxes.boxes()[0].when - *cancelled_at, std::chrono::seconds{5});
    // Only one request was made: the second file was never sent.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(has_archive(written[0]));
    EXPECT_FALSE(has_archive(written[1]));
}

// 101 paths, one above 100, bring the question; the No answer leaves the list empty. Exactly 100
// paths are then added without a question.
TEST_F(item_list_test, more_than_100_paths_ask_first_and_no_adds_none) {
    auto const written = write_documents(101);
    message_boxes const boxes{wxID_NO};
    list->add_files(written);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, L"Do you really want to add 101 files ?");
    EXPECT_EQ(boxes.boxes()[0].title, L"Adding files");
    EXPECT_TRUE(list->paths().empty());

    list->add_files(std::vector(written.begin(), written.begin() + 100));
    EXPECT_EQ(boxes.boxes().size(), 1u); // 100 are added without a question
    EXPECT_EQ(list->paths().size(), 100u);
}

// Counts the entries of /proc/self/fd. Each reading includes the descriptor the iterator itself
// opens, so two readings can be compared.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator{"/proc/self/fd"},
                      std::filesystem::directory_iterator{}));
}

// The files are given in reverse, and the list must show them in list order again. 5000 paths
// bring a single question, which the default answer accepts. The allowance of 8 descriptors is
// what the display may open, far below one per item.
TEST_F(item_list_test, a_list_of_5000_files_holds_no_descriptor_per_item) {
    auto written = write_documents(5000);
    std::ranges::reverse(written);
    auto const before = open_descriptors();
    message_boxes const boxes;
    list->add_files(written);
    ASSERT_EQ(boxes.boxes().size(), 1u); // the question, answered yes
    std::ranges::reverse(written);
    EXPECT_EQ(list->paths(), written);
    EXPECT_LE(open_descriptors(), before + 8); // the display's own, not one per item
    // Paints the pending rows before the list is cleared, so the drawing code runs over all 5000
    // items.
    list->Update();
    list->remove_all();
    EXPECT_TRUE(list->paths().empty());
}

// report.pdf.talvora stands for report.pdf, the folder adds only its own regular files, and the
// second report.pdf is a duplicate. That leaves Report.pdf, notes.tvahsh and report.pdf: 'R'
// (0x52) sorts before 'n' and 'r'. notes.tvahsh is no companion, so it is listed as itself.
TEST_F(item_list_test, companions_folders_duplicates_and_case_make_the_list) {
    auto const report = documents.write("report.pdf", "r");
    auto const upper = documents.write("Report.pdf", "R");
    documents.write("report.pdf.talvora", "not really an archive");
    documents.write("notes.tvahsh", "h");
    std::filesystem::create_directory(documents / "sub");
    documents.write("sub/inner.pdf", "i");
    std::vector<std::vector<std::filesystem::path>> changes;
    list->on_paths_changed([&](auto const& paths) { changes.push_back(paths); });

    list->add_files({documents / "report.pdf.talvora", documents.path(), report});
    std::vector<std::filesystem::path> const expected{upper, documents / "notes.tvahsh", report};
    EXPECT_EQ(list->paths(), expected);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), expected);
    // A missing path and a FIFO are refused, while a file inside the subfolder is accepted when
    // named directly. It sorts last under "sub/".
    EXPECT_FALSE(list->add_path(documents / "missing.pdf"));
    ASSERT_EQ(::mkfifo((documents / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(list->add_path(documents / "pipe"));
    EXPECT_TRUE(list->add_path(documents / "sub" / "inner.pdf"));
    EXPECT_EQ(list->paths().size(), 4u);

    // Row 0 becomes current and selected, and row 1 is added to the selection. Delete removes
    // both, leaving report.pdf and sub/inner.pdf, and the change callback sees the new list.
    list->SetSelection(0); // the current row, selected
    list->Select(1);
    wxKeyEvent del{wxEVT_KEY_DOWN};
    del.m_keyCode = WXK_DELETE;
    list->ProcessWindowEvent(del);
    EXPECT_EQ(list->paths(), (std::vector{report, documents / "sub" / "inner.pdf"}));
    EXPECT_EQ(changes.back(), list->paths());
}

// The first item has moved, so verify stops there: one box names the file's path, and row 1 gets
// no results.
TEST_F(item_list_test, a_listed_file_that_was_moved_is_reported_by_the_next_action) {
    auto const written = write_documents(2);
    list->add_files(written);
    std::filesystem::rename(written[0], written[0].string() + ".moved");
    message_boxes const boxes;
    list->run_action(action::verify);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, L"The listed file was moved or deleted");
    EXPECT_NE(boxes.boxes()[0].text.find(written[0].wstring()), std::wstring::npos);
    EXPECT_FALSE(list->results(1)); // the action ended at the first item

    // A selection event makes the list update its accessible name, which then reports the item as
    // moved or deleted.
    list->SetSelection(0);
    wxCommandEvent selected{wxEVT_LISTBOX};
    list->ProcessWindowEvent(selected);
    EXPECT_NE(testing::accessible_name(*list).find(L"Moved or deleted"), std::wstring::npos);
}

TEST_F(item_list_test, hashes_into_the_archives_and_shows_them_verified) {
    auto const written = write_documents(2);
    list->add_files(written);
    message_boxes const boxes;
    list->run_action(action::hash);
    EXPECT_TRUE(boxes.boxes().empty());
    for (std::size_t row = 0; row < written.size(); ++row) {
        auto const entries = testing::python_zip_listing(written[row].string() + ".talvora");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].name.ends_with("." + written[row].filename().string() + ".tvahsh"));
        auto const results = list->results(row);
        ASSERT_TRUE(results);
        ASSERT_EQ(results->hashes.size(), 1u);
        EXPECT_TRUE(results->hashes[0]->checked && results->hashes[0]->valid);
    }
}

TEST_F(item_list_test, the_hash_dialog_compares_with_the_md5_that_openssl_computes) {
    auto const written = write_documents(2);
    list->add_files(written);
    // "openssl md5 -r" prints the 32 hex digits first and the path after them, so the first 32
    // characters are the hash to enter.
    auto const md5 =
        testing::run_command("openssl md5 -r " + testing::shell_quote(written[0].string()));
    ASSERT_EQ(md5.exit_code, 0);
    std::wstring const expected = text::utf8_to_wide_lenient(md5.output.substr(0, 32));
    std::optional<std::wstring> said;
    int choices = 0;
    // The dialog opens after the worker's run: a watch finds it inside its modal loop.
    testing::modal_watch<gui::hash_match_dialog> const watch{[&](gui::hash_match_dialog& dialog) {
        choices = static_cast<int>(dialog.path_choice().GetCount());
        dialog.path_choice().SetSelection(0);
        wxCommandEvent chosen{wxEVT_COMBOBOX, dialog.path_choice().GetId()};
        dialog.path_choice().ProcessWindowEvent(chosen);
        dialog.entered_hash().SetValue(expected); // sends the text event a user's typing does
        said = dialog.result().GetLabel().ToStdWstring();
        dialog.EndModal(wxID_OK);
    }};
    list->run_action(action::hash_strings_md5);
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(said, L"The computed and the entered hashes match");
    // Comparing hashes writes nothing to disk.
    EXPECT_FALSE(has_archive(written[0])); // comparing hashes writes nothing
}

// Both files hold the same bytes, so the copy's signature also applies to the original. After
// merge_to, the original is the only listed path, and its archive holds an entry named after the
// copy, ending ".copy-of-contract.pdf.tvasig".
TEST_F(item_list_test, merge_to_copies_a_copy_s_signature_and_lists_the_target) {
    auto const original = documents.write("contract.pdf", "the same bytes");
    auto const copy = documents.write("copy-of-contract.pdf", "the same bytes");
    list->add_path(copy);
    message_boxes const boxes;
    list->run_action(action::sign);
    ASSERT_TRUE(boxes.boxes().empty());
    list->remove_all();

    list->merge_to(original, {copy.string() + ".talvora"});
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(list->paths(), std::vector{original});
    std::vector<std::string> names;
    for (auto const& entry : testing::python_zip_listing(original.string() + ".talvora"))
        names.push_back(entry.name);
    EXPECT_TRUE(std::ranges::any_of(names, [](auto const& name) {
        return name.ends_with(".copy-of-contract.pdf.tvasig");
    })) << names.size();
}

TEST_F(item_list_test, dropped_files_are_added_and_a_double_click_shows_the_verification) {
    auto const written = write_documents(2);
    // The list's drop target must be a file drop target; the drop position 0, 0 is given only
    // because the call needs one.
    auto* const target = dynamic_cast<wxFileDropTarget*>(list->GetDropTarget());
    ASSERT_TRUE(target);
    wxArrayString names;
    for (auto const& path : written)
        names.Add(path.string());
    EXPECT_TRUE(target->OnDropFiles(0, 0, names));
    EXPECT_EQ(list->paths(), written);

    list->run_action(action::verify);
    std::optional<std::wstring> title;
    // The handler is registered before the double-click that opens the dialog. It records the
    // title and closes the dialog, so the modal call returns.
    testing::when_shown_modally<gui::file_verification_info>(
        [&](gui::file_verification_info& dialog) {
            title = dialog.GetTitle().ToStdWstring();
            dialog.EndModal(wxID_OK);
        });
    list->SetSelection(1);
    wxCommandEvent double_click{wxEVT_LISTBOX_DCLICK, list->GetId()};
    list->ProcessWindowEvent(double_click);
    ASSERT_TRUE(title);
    // The dialog that opens belongs to the double-clicked row, row 1.
    EXPECT_NE(title->find(written[1].wstring()), std::wstring::npos);
}

// With no certificate preselected, each action asks the replaced selector for one. The selector
// records the store offered and the stated purpose, then answers with the signer's certificate.
// EXPECT is used inside the loop, so the old selector is always restored.
TEST_F(item_list_test, without_preselected_certificates_each_pick_says_what_it_is_for) {
    settings.clear_preselected_cert_hash();
    std::vector<std::wstring> stores_offered;
    std::vector<std::wstring> purposes;
    auto const previous = pki::set_certificate_selector(
        [&](pki::cert_store const& store, pki::certificate_request const& request) {
            stores_offered.push_back(store.name());
            purposes.push_back(request.purpose);
            return std::optional{hierarchy().signer.cert};
        });
    list->add_files(write_documents(1));
    message_boxes const boxes;
    struct {
        action what;
        std::vector<std::wstring> purposes;
    } const cases[]{
        {action::sign, {L"Signing files"}},
        {action::timestamp, {L"HTTPS client authentication"}},
        // The signer's certificate also answers the authority: one pick.
        {action::sign_and_timestamp, {L"Signing files"}},
    };
    for (auto const& [what, expected] : cases) {
        purposes.clear();
        list->run_action(what);
        EXPECT_EQ(purposes, expected) << action_title(what);
    }
    pki::set_certificate_selector(previous);

    EXPECT_TRUE(boxes.boxes().empty());
    // Three picks, one for each action and all from "My". The results show two signatures (sign,
    // then sign and timestamp) and two timestamps (timestamp, then sign and timestamp).
    EXPECT_EQ(stores_offered, (std::vector<std::wstring>(3, L"My")));
    ASSERT_TRUE(list->results(0));
    ASSERT_EQ(list->results(0)->signatures.size(), 2u);
    EXPECT_TRUE(list->results(0)->signatures[0]->valid);
    EXPECT_TRUE(list->results(0)->signatures[1]->valid);
    EXPECT_EQ(list->results(0)->timestamps.size(), 2u);
}

// Neither sign nor merge on an empty list shows a box or contacts the authority.
TEST_F(item_list_test, an_action_on_an_empty_list_shows_nothing) {
    message_boxes const boxes;
    list->run_action(action::sign);
    list->run_action(action::merge);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace talvora::sorvane
