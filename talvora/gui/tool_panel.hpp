#pragma once

#include <string>
#include <vector>

#include <wx/sizer.h>

class wxBitmapButton;

namespace talvora::gui {

class aero_glass_label;
class image_store;

// One large button of a main window's tool panel.
struct tool {
    std::wstring label; // shown above the buttons while the button is pointed at or focused
    std::wstring image; // the picture's name in the image store
    int command;        // the command identifier the button sends (wxEVT_BUTTON)
};

// The strip along the bottom of a main window, left to right: the product's logo, which
// takes the room left over, and a column of a glowing label above a row of the tools'
// buttons. A tool whose picture is missing from the image store has no button. The label
// shows the label of the button the pointer or the focus entered last.
class tool_panel : public wxBoxSizer {
public:
    static constexpr int height = 96;
    static constexpr int button_width = 56;

    tool_panel(wxWindow* parent, image_store const& images, std::vector<tool> const& tools,
               std::wstring const& logo_description);

    aero_glass_label& label() const noexcept { return *label_; }
    std::vector<wxBitmapButton*> const& buttons() const noexcept { return buttons_; }

private:
    void add_button(wxWindow* row, wxSizer& sizer, image_store const& images, tool const& tool);

    aero_glass_label* label_ = nullptr;
    std::vector<wxBitmapButton*> buttons_;
};

} // namespace talvora::gui
