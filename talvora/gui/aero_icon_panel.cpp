/*
 * A content panel holding one bitmap. Setting the bitmap copies it and repaints; painting draws it
 * with its mask, offset by 8 pixels in both directions.
 */
#include "talvora/gui/aero_icon_panel.hpp"

#include "talvora/gui/accessible.hpp"

#include <wx/dc.h>

namespace talvora::gui {

aero_icon_panel::aero_icon_panel(wxWindow* parent, wxPoint const& position, wxSize const& size,
                                 std::wstring const& description)
    : aero_glass_panel{parent, position, size, true} {
    set_accessible_name(*this, description, accessible_role::image);
}

void aero_icon_panel::set_bitmap(wxBitmap const& bitmap) {
    // wxBitmap is reference-counted, so this assignment shares the image data instead of copying
    // pixels.
    bitmap_ = bitmap;
    Refresh();
}

void aero_icon_panel::draw_content(wxDC& dc, wxPoint origin, int, int) {
    // Until a valid bitmap is set, only the background is painted.
    if (bitmap_.IsOk())
        dc.DrawBitmap(bitmap_, origin + wxPoint{8, 8}, true);
}

} // namespace talvora::gui
