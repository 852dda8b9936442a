#pragma once

#include <wx/panel.h>

class wxDC;

namespace talvora::gui {

// A panel that paints its own content: the base of the label, icon and progress panels.
//
// Glass is never usable on Linux: there is no desktop-composition interface through which
// a window lets the glass behind it show, so no window extends glass into its client area
// and every panel paints its content plainly on the window's background. Themed text is
// always available (GTK draws every window with the desktop's theme), so everything that
// depends on it elsewhere - the glow of label texts, the extra room and the rounded boxes of
// the item list's rows near the current one - always applies.
class aero_glass_panel : public wxPanel {
public:
    // A panel named "panel", without a border, taking part in tab traversal.
    aero_glass_panel(wxWindow* parent, wxPoint const& position, wxSize const& size,
                     bool draws_content);

    // Paints the panel's content into `dc` in the rectangle at `origin` of width x height.
    // The base paints nothing.
    virtual void draw_content(wxDC& dc, wxPoint origin, int width, int height);

    bool draws_content() const noexcept { return draws_content_; }

private:
    void on_paint(wxPaintEvent& event);

    bool draws_content_;
};

} // namespace talvora::gui
