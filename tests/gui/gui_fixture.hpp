#pragma once
// Helpers of the windowed tests: letting the event loop run, reading what assistive
// technologies read, and the pixels of a painting.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

class wxWindow;

namespace talvora::gui {
class aero_glass_panel;
}

namespace talvora::testing {

// A top-level window for one test, destroyed at its end with everything in it. wx deletes
// it only once the event loop idles, after the test's other members are gone, so it is
// hidden at once: a hidden window gets no paint that could reach them.
struct frame_closer {
    void operator()(wxFrame* frame) const {
        frame->Hide();
        frame->Destroy();
    }
};
using frame_owner = std::unique_ptr<wxFrame, frame_closer>;
frame_owner make_frame(wchar_t const* title);

// Runs `action` on each dialog of type Dialog that is shown modally once the modal loop
// runs: what a user does in a dialog a function under test opens and waits for.
template <typename Dialog>
void when_shown_modally(std::function<void(Dialog&)> action) {
    wxTheApp->CallAfter([action = std::move(action)] {
        for (auto* const window : wxTopLevelWindows)
            if (auto* const dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsModal())
                action(*dialog);
    });
}

// Moves the simulated mouse to a point of the screen and clicks there.
void click_at(wxPoint const& on_screen);

// Dispatches pending events (paints, timers, simulated input) until `done` holds or
// `give_up_after` has passed; returns whether `done` held. The limit only keeps a broken
// test from hanging: no test asserts how fast anything happens.
bool process_events_until(std::function<bool()> const& done,
                          std::chrono::milliseconds give_up_after = std::chrono::seconds{10});

// Shows a top-level window and waits until the display has mapped it.
void show_and_wait(wxWindow& window);

// The name and role GTK reports to assistive technologies for the window.
std::wstring accessible_name(wxWindow& window);
std::string accessible_role_name(wxWindow& window);

// The colour of one pixel of a bitmap.
wxColour pixel_at(wxBitmap const& bitmap, int x, int y);

// Whether two colours are the same within `tolerance` on every channel (anti-aliasing and
// colour conversions move a channel by a few steps).
bool near_colour(wxColour const& found, wxColour const& expected, int tolerance = 8);

// What a panel's content paints on a `background` of its client size.
wxBitmap painted_content(gui::aero_glass_panel& panel, wxColour const& background);

// How many pixels of the bitmap differ from `background`.
int pixels_unlike(wxBitmap const& bitmap, wxColour const& background);

} // namespace talvora::testing
