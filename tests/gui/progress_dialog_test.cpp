// The progress dialog on a real display: what Cancel does while the current item finishes.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/progress/progress_dialog.hpp"
#include "talvora/gui/progress/progress_dialog_thread.hpp"
#include "talvora/gui/progress/progress_starter.hpp"

#include <gtest/gtest.h>
#include <wx/button.h>

namespace talvora::gui {
namespace {

// Text of the newest entry added to the glass label, or empty while it has none.
std::wstring newest_label_text(progress_dialog const& dialog) {
    auto const& entries = dialog.label().entries().entries();
    return entries.empty() ? std::wstring{} : entries.back().text;
}

// Sends the button's command event straight to its handler, so the press does not depend on where
// the pointer is.
void press(wxButton& button) {
    wxCommandEvent click{wxEVT_BUTTON, button.GetId()};
    click.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(click);
}

// The callback records the cancel, and "Stopping" is the caption that the label must switch to on
// cancel.
TEST(progress_dialog, cancel_shows_the_cancelling_caption_while_the_current_file_finishes) {
    auto const frame = testing::make_frame(L"progress");
    testing::show_and_wait(*frame);
    bool cancelled = false;
    progress_starter progress{
        frame.get(), L"Signing", 3, 0, false, wxNullBitmap, [&] { cancelled = true; }, L"Stopping"};
    progress.before(0, "/d/first.pdf");
    auto& dialog = progress.shown()->dialog();
    ASSERT_TRUE(
        testing::process_events_until([&] { return newest_label_text(dialog) == L"first.pdf"; }));

    // The press calls the callback at once and disables the button, so it cannot be pressed a
    // second time.
    press(dialog.cancel_button());
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dialog.cancel_button().IsEnabled());
    EXPECT_EQ(newest_label_text(dialog), L"Stopping");

    // The work goes on telling the current file until it is done; the caption stays.
    progress.before(0, "/d/first.pdf");
    // Once cancelled, after reports false, just as the model's update does.
    EXPECT_FALSE(progress.after(0, "/d/first.pdf"));
    // Waits 300 ms, longer than the 250 ms between label changes, so a delayed name change would
    // have replaced the caption by now.
    testing::process_events_until([] { return false; }, std::chrono::milliseconds{300});
    EXPECT_EQ(newest_label_text(dialog), L"Stopping");
    EXPECT_EQ(dialog.current_file(), L"first.pdf");
}

} // namespace
} // namespace talvora::gui
