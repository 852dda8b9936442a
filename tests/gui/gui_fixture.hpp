#pragma once
// Helpers of the windowed tests: letting the event loop run, reading what assistive
// technologies read, and the pixels of a painting.

#include <chrono>
#include <functional>
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>

class wxWindow;

namespace talvora::testing {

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

} // namespace talvora::testing
