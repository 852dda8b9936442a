/*
 * Lays out settings pages as a vertical column inside a 12-pixel margin. Rows pair a caption with
 * a field and give that field the caption as its accessible name. Callers make a page with
 * settings_page(), build rows with captioned(), stack rows and controls with stacked(), and hand
 * the column to fill_page(). The sizers made here are owned by the page once fill_page() sets
 * them.
 */
#include "talvora/gui/settings_page_layout.hpp"

#include "talvora/gui/accessible.hpp"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {

wxPanel* settings_page(wxWindow* book) {
    return new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, L"panel");
}

wxSizer* captioned(wxWindow* page, localisation::catalogue_message const& caption, wxWindow* field,
                   wxWindow* shown) {
    auto const text = localisation::translate(caption);
    // The accessible name is always set on `field`, even when `shown` stands in the row instead.
    set_accessible_name(*field, spoken_caption(text));
    auto* const row = new wxBoxSizer(wxHORIZONTAL);
    // The caption keeps its natural width with 6 pixels to its right, and the field takes the rest
    // of the row.
    row->Add(new wxStaticText(page, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(shown != nullptr ? shown : field, 1, wxALIGN_CENTER_VERTICAL);
    return row;
}

wxSizer* stacked(std::initializer_list<std::variant<wxWindow*, wxSizer*>> items) {
    auto* const column = new wxBoxSizer(wxVERTICAL);
    for (auto const& item : items)
        std::visit([column](auto* part) { column->Add(part, 0, wxEXPAND | wxBOTTOM, 8); }, item);
    return column;
}

void fill_page(wxWindow* page, wxSizer* content) {
    auto* const frame = new wxBoxSizer(wxVERTICAL);
    // The content grows with the page inside a 12-pixel margin on all sides.
    frame->Add(content, 1, wxEXPAND | wxALL, 12);
    page->SetSizer(frame);
}

} // namespace talvora::gui
