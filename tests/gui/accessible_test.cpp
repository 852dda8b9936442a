/*
 * Tests the names and roles that assistive software reads from windows on the virtual display. A
 * native control is named by its label, and a text field by set_accessible_name. A painted panel
 * has no name until it is given one together with a role.
 */
#include "gui/gui_fixture.hpp"
#include "talvora/gui/accessible.hpp"

#include <memory>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

using testing::accessible_name;
using testing::accessible_role_name;

// The harness itself: a real window on the virtual display, clicked with the simulated
// mouse as a user would, reports the click.
TEST(windowed_tests, a_simulated_click_reaches_a_button_on_the_virtual_display) {
    // Windows created with the frame as parent are destroyed by wxWidgets along with it.
    auto const frame = testing::make_frame(L"click");
    auto* const button = new wxButton(frame.get(), wxID_ANY, L"Press me");
    auto* const sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(button, 0, wxALL, 20);
    frame->SetSizer(sizer);
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&clicks](wxCommandEvent&) { ++clicks; });
    testing::show_and_wait(*frame);

    wxUIActionSimulator mouse;
    // The offset of 10, 10 puts the pointer inside the button rather than on its corner.
    mouse.MouseMove(button->GetScreenRect().GetPosition() + wxPoint{10, 10});
    // Lets pending events run, with a condition that is already true, so the pointer move is
    // handled before the click.
    testing::process_events_until([] { return true; });
    mouse.MouseClick();

    // The click arrives through the display's event queue, so the test waits for exactly one
    // rather than checking at once.
    EXPECT_TRUE(testing::process_events_until([&clicks] { return clicks == 1; }));
}

TEST(accessible_names, a_native_control_is_named_by_its_label_and_a_text_field_by_us) {
    auto const frame = testing::make_frame(L"names");
    auto* const button = new wxButton(frame.get(), wxID_ANY, L"Reload");
    auto* const field = new wxTextCtrl(frame.get(), wxID_ANY);
    set_accessible_name(*field, L"TSA URL");

    EXPECT_EQ(accessible_name(*button), L"Reload");
    EXPECT_EQ(accessible_name(*field), L"TSA URL");
}

TEST(accessible_names, a_painted_window_gets_its_name_and_role) {
    auto const frame = testing::make_frame(L"roles");
    auto* const painted = new wxPanel(frame.get());
    // A bare panel has no label, so it starts with an empty name.
    EXPECT_EQ(accessible_name(*painted), L"");

    // The non-ASCII characters check that the name is kept as wide text without loss.
    set_accessible_name(*painted, L"Signing files \u2013 \u010Dakajte", accessible_role::animation);

    EXPECT_EQ(accessible_name(*painted), L"Signing files \u2013 \u010Dakajte");
    // The role name is compared as narrow text.
    EXPECT_EQ(accessible_role_name(*painted), "animation");
}

} // namespace
} // namespace talvora::gui
