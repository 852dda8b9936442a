#pragma once

#include "talvora/gui/aero_glass_panel.hpp"

#include <string>

#include <wx/bitmap.h>

namespace talvora::gui {

// A panel showing one picture at (8, 8); `description` is what assistive technologies read.
class aero_icon_panel : public aero_glass_panel {
public:
    aero_icon_panel(wxWindow* parent, wxPoint const& position, wxSize const& size,
                    std::wstring const& description);

    void set_bitmap(wxBitmap const& bitmap);

    void draw_content(wxDC& dc, wxPoint origin, int width, int height) override;

private:
    wxBitmap bitmap_;
};

} // namespace talvora::gui
