/*
 * A borderless panel that handles its own painting. Each paint fills the client area with the
 * background colour through a buffered DC, then lets a subclass draw over it with draw_content
 * when the panel was created to draw content.
 */
#include "talvora/gui/aero_glass_panel.hpp"

#include <wx/dcbuffer.h>

namespace talvora::gui {

aero_glass_panel::aero_glass_panel(wxWindow* parent, wxPoint const& position, wxSize const& size,
                                   bool draws_content)
    : wxPanel{parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE, L"panel"},
      draws_content_{draws_content} {
    // The paint handler covers every pixel, so changing content never flickers.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &aero_glass_panel::on_paint, this);
}

void aero_glass_panel::draw_content(wxDC&, wxPoint, int, int) {}

void aero_glass_panel::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc{this};
    dc.SetBackground(wxBrush{GetBackgroundColour()});
    dc.Clear();
    // The content area is always the whole client area, with its origin at the top-left corner.
    if (draws_content_) {
        auto const size = GetClientSize();
        draw_content(dc, {0, 0}, size.GetWidth(), size.GetHeight());
    }
}

} // namespace talvora::gui
