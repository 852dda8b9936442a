/*
 * Implements the windowed tests' helpers on wxWidgets, with GTK's ATK objects behind each window
 * supplying what assistive technologies read. Waiting repeatedly yields to the event loop and
 * sleeps briefly, so timers, paints and simulated input are dispatched on the calling thread.
 * Pictures are checked by having a panel draw its content into an off-screen bitmap and comparing
 * the channels of the converted image.
 */
#include "gui/gui_fixture.hpp"

#include "talvora/gui/aero_glass_panel.hpp"
#include "talvora/text/utf.hpp"

#include <cstdlib>
#include <gtk/gtk.h>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace talvora::testing {

frame_owner make_frame(wchar_t const* title) {
    return frame_owner{new wxFrame(nullptr, wxID_ANY, title)}; // the owner destroys it
}

// `done` is tested before each round, so a condition that already holds returns true without
// yielding, and the deadline is looked at only after a false result.
bool process_events_until(std::function<bool()> const& done,
                          std::chrono::milliseconds give_up_after) {
    auto const deadline = std::chrono::steady_clock::now() + give_up_after;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // With true, a Yield called from inside another Yield returns at once instead of failing.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return true;
}

void click_at(wxPoint const& on_screen) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(on_screen);
    // Yields between the move and the click so that the pointer's arrival is handled before the
    // button is pressed.
    wxTheApp->Yield(true);
    mouse.MouseClick();
}

void show_and_wait(wxWindow& window) {
    window.Show();
    process_events_until([&window] { return window.IsShownOnScreen(); });
    // A few more rounds so the first paint and size events are through.
    for (int round = 0; round < 20; ++round) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

std::wstring accessible_name(wxWindow& window) {
    // GetHandle gives the GTK widget; if there is no ATK object, the name and role come back
    // empty.
    AtkObject* const object = gtk_widget_get_accessible(window.GetHandle());
    char const* const name = object ? atk_object_get_name(object) : nullptr;
    return name ? text::utf8_to_wide_lenient(name) : std::wstring{};
}

std::string accessible_role_name(wxWindow& window) {
    AtkObject* const object = gtk_widget_get_accessible(window.GetHandle());
    return object ? atk_role_get_name(atk_object_get_role(object)) : "";
}

wxColour pixel_at(wxBitmap const& bitmap, int x, int y) {
    wxImage const image = bitmap.ConvertToImage();
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

bool near_colour(wxColour const& found, wxColour const& expected, int tolerance) {
    return std::abs(found.Red() - expected.Red()) <= tolerance &&
           std::abs(found.Green() - expected.Green()) <= tolerance &&
           std::abs(found.Blue() - expected.Blue()) <= tolerance;
}

wxBitmap painted_content(gui::aero_glass_panel& panel, wxColour const& background) {
    auto const size = panel.GetClientSize();
    // A 24-bit canvas has no alpha channel, so every pixel starts as the solid background.
    wxBitmap canvas{size.GetWidth(), size.GetHeight(), 24};
    {
        // The scope ends the memory DC before the bitmap is returned, which finishes drawing into
        // it and releases the bitmap.
        wxMemoryDC dc{canvas};
        dc.SetBackground(wxBrush{background});
        dc.Clear();
        // Calls draw_content directly at origin (0, 0), with no paint event, so the result does
        // not depend on whether the window is shown.
        panel.draw_content(dc, {0, 0}, size.GetWidth(), size.GetHeight());
    }
    return canvas;
}

int pixels_unlike(wxBitmap const& bitmap, wxColour const& background) {
    wxImage const image = bitmap.ConvertToImage();
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!near_colour({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)},
                             background, 0))
                ++count;
    return count;
}

} // namespace talvora::testing
