#pragma once

#include "talvora/gui/aero_glass_panel.hpp"
#include "talvora/gui/spinner_state.hpp"

#include <array>
#include <string>

#include <wx/bitmap.h>

namespace talvora::gui {

// A busy indicator: the action's picture in the middle of a ring of nine grey dots of
// decreasing size and strength that turns one place at most every 100 ms. `description` is
// what assistive technologies read.
class aero_progress_panel : public aero_glass_panel {
public:
    aero_progress_panel(wxWindow* parent, int size, wxBitmap const& centre_bitmap,
                        std::wstring const& description);

    // Turns the ring one place and redraws at once when 100 ms have passed since the last
    // turn; does nothing otherwise, however often it is called.
    void advance();

    void draw_content(wxDC& dc, wxPoint origin, int width, int height) override;

    int step() const noexcept { return state_.step(); }

private:
    wxBitmap centre_bitmap_;
    std::array<wxBitmap, spinner_state::dot_count> dots_;
    spinner_state state_;
};

} // namespace talvora::gui
