// The hash comparison dialog driven as a user drives it: keys typed into the field.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/hash_match_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

// Destroy rather than delete, so wx frees the top-level dialog once its pending events are
// handled.
struct dialog_closer {
    void operator()(wxDialog* dialog) const { dialog->Destroy(); }
};

// Paths and hashes are paired by position. The typed text is the first hash in upper case, and it
// must still match.
TEST(hash_match_dialog, a_hash_typed_in_upper_case_matches_the_computed_one) {
    std::unique_ptr<hash_match_dialog, dialog_closer> const dialog{new hash_match_dialog(
        nullptr, L"Hashes", {L"/home/anna/report.pdf", L"/home/anna/notes.txt"},
        {L"3f786850e387550fdab836ed7e6dc881de23001b",
         L"89e6c98d92887913cadf06b2adb97f26cde4849b"})};
    testing::show_and_wait(*dialog);
    EXPECT_EQ(testing::accessible_name(dialog->entered_hash()), L"Entered hash");
    EXPECT_EQ(testing::accessible_name(dialog->path_choice()), L"File path");
    // Before anything is typed, the result line is empty.
    EXPECT_EQ(dialog->result().GetLabel(), L"");

    dialog->entered_hash().SetFocus();
    wxUIActionSimulator keyboard;
    keyboard.Text("3F786850E387550FDAB836ED7E6DC881DE23001B");
    // Simulated keys reach the field only as events are dispatched, so the test waits for all 40
    // characters.
    EXPECT_TRUE(testing::process_events_until(
        [&dialog] { return dialog->entered_hash().GetValue().length() == 40; }));
    EXPECT_EQ(dialog->result().GetLabel(), L"The computed and the entered hashes match");

    // The other file's hash does not match what was typed.
    dialog->path_choice().SetSelection(1);
    // SetSelection raises no event, so the selection event is built and sent by hand, carrying the
    // index the handler reads.
    wxCommandEvent chosen{wxEVT_COMBOBOX, dialog->path_choice().GetId()};
    chosen.SetInt(1);
    dialog->path_choice().GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(dialog->result().GetLabel(), L"The computed and the entered hashes do not match");
}

} // namespace
} // namespace talvora::gui
