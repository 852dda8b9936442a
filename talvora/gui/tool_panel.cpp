/*
 * Lays out the bottom strip of a main window as a horizontal sizer whose windows are all children
 * of the parent: a stretching logo, then a fixed-width column holding a label, a row of tool
 * buttons and a spacer. Each button writes its tool's label into that shared label when the
 * pointer enters it or it takes focus.
 */
#include "talvora/gui/tool_panel.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/aero_icon_panel.hpp"
#include "talvora/gui/image_store.hpp"

#include <wx/bmpbuttn.h>

namespace talvora::gui {
namespace {

constexpr int label_height = 32;
constexpr int spacer_height = 8;

} // namespace

tool_panel::tool_panel(wxWindow* parent, image_store const& images, std::vector<tool> const& tools,
                       std::wstring const& logo_description)
    : wxBoxSizer{wxHORIZONTAL} {
    auto* const logo =
        new aero_icon_panel{parent, wxDefaultPosition, wxSize{1, height}, logo_description};
    logo->set_bitmap(images.get(L"talvora"));
    Add(logo, 1, wxEXPAND);

    // Sized for every tool, even those later skipped for a missing picture; for example 3 tools
    // give 3·56 + 4 = 172.
    int const width = static_cast<int>(tools.size()) * button_width + 4;
    auto* const column = new wxBoxSizer{wxVERTICAL};
    label_ = new aero_glass_label{parent, wxDefaultPosition, wxSize{width, label_height}};
    column->Add(label_, 0, wxEXPAND);
    auto* const row = new aero_glass_panel{parent, wxDefaultPosition, wxDefaultSize, false};
    auto* const row_sizer = new wxBoxSizer{wxHORIZONTAL};
    for (auto const& each : tools) {
        add_button(row, *row_sizer, images, each);
    }
    row->SetSizer(row_sizer);
    column->Add(row, 0, wxEXPAND);
    column->Add(
        new aero_glass_panel{parent, wxDefaultPosition, wxSize{width, spacer_height}, false}, 0,
        wxEXPAND);
    Add(column, 0, wxEXPAND);
}

void tool_panel::add_button(wxWindow* row, wxSizer& sizer, image_store const& images,
                            tool const& tool) {
    wxBitmap const picture = images.get(tool.image);
    // A tool without a picture gets no button and no entry in buttons_.
    if (!picture.IsOk()) {
        return;
    }
    auto* const button = new wxBitmapButton{
        row,           tool.command,       picture,  wxDefaultPosition, wxDefaultSize,
        wxBU_AUTODRAW, wxDefaultValidator, L"button"};
    button->SetToolTip(tool.label);
    set_accessible_name(*button, tool.label);
    // Captures the command and label by value, so the handler does not depend on the tool vector.
    // Skip lets the default pointer and focus handling still run.
    auto const show_label = [this, id = tool.command, text = tool.label](wxEvent& event) {
        label_->set_text(id, text);
        event.Skip();
    };
    button->Bind(wxEVT_ENTER_WINDOW, show_label);
    button->Bind(wxEVT_SET_FOCUS, show_label);
    sizer.Add(button, 0, wxALL, 2);
    // buttons_ keeps tool order, leaving out skipped tools.
    buttons_.push_back(button);
}

} // namespace talvora::gui
