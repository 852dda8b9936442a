// The merge file picker: files dropped on its list are merged on its timer without a press;
// OK merges what is still listed; Cancel ends the merge with code 1223.
#include "gui/gui_fixture.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/multi_file_picker_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/app.h>

namespace talvora::gui {
namespace {

using paths = multi_file_picker_dialog::paths;

// Deleter for dialogs created with new: it calls Destroy, so wxWidgets tears the window down.
struct dialog_closer {
    void operator()(wxDialog* dialog) const { dialog->Destroy(); }
};

// Converts the names to the array type that the drop target's OnDropFiles takes.
wxArrayString names_of(std::initializer_list<char const*> names) {
    wxArrayString array;
    for (auto const* name : names)
        array.Add(name);
    return array;
}

// Drops by calling the list's drop target directly at a client point, bypassing the system's drag
// and drop. The target must be a file drop target and must accept the files.
void drop(multi_file_picker_dialog::file_list_box& list, wxPoint at,
          std::initializer_list<char const*> names) {
    auto* const target = dynamic_cast<wxFileDropTarget*>(list.GetDropTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->OnDropFiles(at.x, at.y, names_of(names)));
}

// A drop at (10, 10) lands on item 0 and inserts both files before it, in their given order. A
// drop two pixels above the bottom edge lands below every item and appends.
TEST(multi_file_picker_dialog, files_dropped_on_an_item_go_before_it_and_elsewhere_at_the_end) {
    auto const frame = testing::make_frame(L"list");
    auto* const list = new multi_file_picker_dialog::file_list_box(frame.get());
    list->SetDropTarget(new multi_file_picker_dialog::list_drop_target(*list)); // the list owns it
    testing::show_and_wait(*frame);
    list->Append("/a/one.talvora");
    // Waits until layout puts item 0 under the drop point; otherwise the first drop could count as
    // below the items.
    ASSERT_TRUE(testing::process_events_until([list] {
        return list->HitTest(wxPoint{10, 10}) == 0;
    }));

    drop(*list, {10, 10}, {"/a/zero.talvora", "/a/half.talvora"});      // on the first item
    drop(*list, {10, list->GetClientSize().y - 2}, {"/a/two.talvora"}); // below the items

    EXPECT_EQ(list->files(),
              (paths{"/a/zero.talvora", "/a/half.talvora", "/a/one.talvora", "/a/two.talvora"}));
    EXPECT_EQ(list->GetName(), L"listBox");
}

// The dialog's callback gets the dropped files as one batch without any button press, and the list
// is empty once the batch has been handed over.
TEST(multi_file_picker_dialog, dropped_files_are_merged_on_the_timer_without_a_press) {
    std::vector<paths> batches;
    // The dialog is created with new and shown modelessly, and the closer destroys it when the
    // test ends.
    std::unique_ptr<multi_file_picker_dialog::base_dialog, dialog_closer> const dialog{
        new multi_file_picker_dialog::base_dialog(
            nullptr, [&batches](paths const& files) { batches.push_back(files); })};
    testing::show_and_wait(*dialog);
    auto& list = dialog->file_list();

    drop(list, {10, list.GetClientSize().y - 2}, {"/a/one.talvora", "/a/two.talvora"});

    EXPECT_TRUE(testing::process_events_until([&batches] { return !batches.empty(); }));
    EXPECT_EQ(batches, (std::vector<paths>{{"/a/one.talvora", "/a/two.talvora"}}));
    EXPECT_EQ(list.GetCount(), 0u);
}

// Lists a file in the modal picker once its loop runs and presses a button, as the user would.
void press_in_picker(int button, char const* listed) {
    // Registers the action before the caller starts the modal picker. Inside the picker's loop it
    // lists one file and sends the button's command event to the dialog.
    testing::when_shown_modally<multi_file_picker_dialog::base_dialog>(
        [button, listed](multi_file_picker_dialog::base_dialog& picker) {
            picker.file_list().Append(listed);
            wxCommandEvent press{wxEVT_BUTTON, button};
            picker.GetEventHandler()->ProcessEvent(press);
        });
}

TEST(multi_file_picker_dialog, ok_merges_the_files_still_listed) {
    std::vector<paths> batches;
    press_in_picker(wxID_OK, "/b/left.talvora");
    // pick_merge_sources shows the picker modally, and OK hands the one listed file to the
    // callback as a single batch.
    pick_merge_sources(nullptr, [&batches](paths const& files) { batches.push_back(files); });
    EXPECT_EQ(batches, (std::vector<paths>{{"/b/left.talvora"}}));
}

// Cancel reaches the caller as an exception carrying the cancelled code and the merge's title as
// its message, and the callback gets no batch.
TEST(multi_file_picker_dialog, cancel_ends_the_merge_as_cancelled_by_the_user) {
    std::vector<paths> batches;
    press_in_picker(wxID_CANCEL, "/c/kept.talvora");
    try {
        pick_merge_sources(nullptr, [&batches](paths const& files) { batches.push_back(files); });
        // Reached only if the call returned without throwing.
        ADD_FAILURE() << "a cancelled picker returned";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.code(), error_code::cancelled);
        EXPECT_EQ(error.message(), L"Signature and timestamp merging");
    }
    EXPECT_TRUE(batches.empty());
}

} // namespace
} // namespace talvora::gui
