/*
 * Shows a busy indicator: a centre picture inside a ring of dots that turns when advance is
 * called. The constructor renders one bitmap per dot number once, sized from the panel's size.
 * draw_content asks spinner_dots where each dot sits at the current step and centres the matching
 * bitmap on that point. advance repaints only when spinner_state reports a turn.
 */
#include "talvora/gui/aero_progress_panel.hpp"

#include "talvora/gui/accessible.hpp"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/image.h>

namespace talvora::gui {
namespace {

// Dot `number` of the ring: a mid-grey disc, anti-aliased, smaller and fainter the higher
// its number, so the ring reads as a turning tail on light and dark backgrounds alike.
wxBitmap dot_picture(int number, int panel_size) {
    // The full-size dot is a tenth of the panel, but never under 4 pixels: a 60-pixel panel gives
    // 6, a 30-pixel one gives 4.
    double const largest = std::max(4.0, panel_size / 10.0);
    // Each higher number takes 6% off the diameter and 9% off the opacity, so dot 8 is 52% as wide
    // and 28% as strong as dot 0.
    double const diameter = largest * (1.0 - 0.06 * number);
    double const strength = 1.0 - 0.09 * number;
    // Every picture has the same side: the largest diameter rounded up, plus one pixel of margin
    // on each side. A smaller dot therefore sits centred in the same square.
    int const side = static_cast<int>(std::ceil(largest)) + 2;
    wxImage disc{side, side};
    disc.SetRGB(wxRect{0, 0, side, side}, 128, 128, 128);
    disc.InitAlpha();
    double const centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double const distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // Coverage ramps over one pixel at the rim. A pixel whose centre lies on the circle
            // gets half alpha, one half a pixel inside gets full alpha, and one half a pixel
            // outside gets none.
            double const coverage = std::clamp(diameter / 2.0 - distance + 0.5, 0.0, 1.0);
            disc.SetAlpha(x, y, static_cast<unsigned char>(std::lround(255 * coverage * strength)));
        }
    }
    return wxBitmap{disc};
}

} // namespace

aero_progress_panel::aero_progress_panel(wxWindow* parent, int size, wxBitmap const& centre_bitmap,
                                         std::wstring const& description)
    : aero_glass_panel{parent, wxDefaultPosition, wxSize{size, size}, true}, centre_bitmap_{
                                                                                 centre_bitmap} {
    for (int number = 0; number < spinner_state::dot_count; ++number)
        dots_[static_cast<std::size_t>(number)] = dot_picture(number, size);
    set_accessible_name(*this, description, accessible_role::animation);
}

void aero_progress_panel::advance() {
    if (!state_.advance(spinner_state::clock::now()))
        return;
    // Update paints the invalidated area now, rather than when the event loop next gets to it.
    Refresh();
    Update();
}

void aero_progress_panel::draw_content(wxDC& dc, wxPoint origin, int width, int height) {
    // The centre picture is optional; an invalid bitmap is skipped and only the ring is drawn.
    if (centre_bitmap_.IsOk())
        dc.DrawBitmap(centre_bitmap_,
                      origin + wxPoint{(width - centre_bitmap_.GetWidth()) / 2,
                                       (height - centre_bitmap_.GetHeight()) / 2},
                      true);
    for (auto const& dot : spinner_dots(width, height, state_.step())) {
        // dot.picture chooses the pre-rendered bitmap. dot.x and dot.y are the dot's centre within
        // the content area, so half the bitmap's size is subtracted to get its corner.
        auto const& picture = dots_[static_cast<std::size_t>(dot.picture)];
        dc.DrawBitmap(picture,
                      origin +
                          wxPoint{static_cast<int>(std::lround(dot.x - picture.GetWidth() / 2.0)),
                                  static_cast<int>(std::lround(dot.y - picture.GetHeight() / 2.0))},
                      true);
    }
}

} // namespace talvora::gui
