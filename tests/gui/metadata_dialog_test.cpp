// The metadata dialog driven as a user drives it: OK is possible only while a property is
// there, and what was typed is what the action gets.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/metadata_dialog.hpp"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

// Waits until the window is on screen, then sends a real pointer click 6 pixels in from its
// top-left corner, so even a small button is hit. A failed wait returns from this function before
// any click.
void click(wxWindow& window) {
    ASSERT_TRUE(testing::process_events_until([&window] { return window.IsShownOnScreen(); }));
    testing::click_at(window.GetScreenRect().GetPosition() + wxPoint{6, 6});
}

// Collects descendants of the requested type depth first, each parent before its children. This
// finds controls nested inside the panels of the scrolled property area.
template <typename Control>
std::vector<Control*> controls_in(wxWindow& window) {
    std::vector<Control*> found;
    for (auto* const child : window.GetChildren()) {
        if (auto* const control = dynamic_cast<Control*>(child))
            found.push_back(control);
        auto const inner = controls_in<Control>(*child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// OK starts disabled while there is no property and then follows the property count: one Add
// enables it, and deleting that property disables it again.
TEST(metadata_dialog, ok_needs_a_property_and_returns_what_was_typed) {
    testing::when_shown_modally<metadata_dialog>([](metadata_dialog& dialog) {
        EXPECT_EQ(dialog.GetName(), L"dialog");
        EXPECT_EQ(dialog.GetTitle(), L"Metadata to sign");
        EXPECT_EQ(dialog.kind_list().GetName(), L"comboBox");
        EXPECT_EQ(dialog.kind_list().GetCount(), 3u);
        auto& ok = *dialog.FindWindow(wxID_OK);
        EXPECT_FALSE(ok.IsEnabled());

        // A note, deleted again.
        click(dialog.add_button());
        EXPECT_TRUE(testing::process_events_until([&ok] { return ok.IsEnabled(); }));
        // A single property gives a single bitmap button, its delete button, whose accessible name
        // includes the property's caption.
        auto buttons = controls_in<wxBitmapButton>(dialog.property_area());
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(testing::accessible_name(*buttons[0]), L"Delete Text note");
        click(*buttons[0]);
        EXPECT_TRUE(testing::process_events_until([&ok] { return !ok.IsEnabled(); }));
        EXPECT_TRUE(controls_in<wxTextCtrl>(dialog.property_area()).empty());

        // The place of signing, typed.
        dialog.kind_list().SetSelection(2);
        // Kind 2 is the place of signing. The click gives its field focus so that the simulated
        // keystrokes land there.
        click(dialog.add_button());
        EXPECT_TRUE(testing::process_events_until(
            [&dialog] { return controls_in<wxTextCtrl>(dialog.property_area()).size() == 1; }));
        auto* const place = controls_in<wxTextCtrl>(dialog.property_area()).front();
        EXPECT_EQ(testing::accessible_name(*place), L"Place of signing");
        click(*place);
        wxUIActionSimulator{}.Text("Nitra");
        EXPECT_TRUE(
            testing::process_events_until([place] { return place->GetValue() == "Nitra"; }));
        click(ok);
    });
    // ask_metadata runs the dialog modally, and the handler registered above acts inside that
    // loop. The result holds only the property left in the dialog.
    auto const metadata = ask_metadata(nullptr);
    ASSERT_TRUE(metadata);
    auto const properties = metadata->properties();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].id, L"sig_place");
    EXPECT_EQ(properties[0].value, L"Nitra");
}

TEST(metadata_dialog, cancel_gives_no_metadata) {
    testing::when_shown_modally<metadata_dialog>([](metadata_dialog& dialog) {
        click(dialog.add_button());
        EXPECT_TRUE(testing::process_events_until(
            [&dialog] { return dialog.FindWindow(wxID_OK)->IsEnabled(); }));
        click(*dialog.FindWindow(wxID_CANCEL));
    });
    // Cancel gives an empty result even though a property had been added and OK was enabled.
    EXPECT_FALSE(ask_metadata(nullptr));
}

} // namespace
} // namespace talvora::gui
