/*
 * Builds the metadata editor: a kind list, an Add button, a show-XML button and a scrolled area of
 * property panels above OK and Cancel. Each Add creates one composition entry and one panel
 * containing a caption, a delete button and a text field. Text edits reach the composition through
 * the entry's handle. A delete marks the entry and destroys the panel. `properties_changed` runs
 * after every add or removal to refit the scroll area and to enable OK only while a property
 * remains.
 */
#include "talvora/gui/metadata_dialog.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/metadata_property_texts.hpp"
#include "talvora/gui/metadata_read_only_dialog.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message add_label{{.sorvane = 104}, L"&Add"};
constexpr catalogue_message show_xml_label{{.sorvane = 105}, L"Show metadata XML"};
constexpr catalogue_message metadata_title{{.sorvane = 108}, L"Metadata to sign"};
constexpr catalogue_message delete_label{localisation::uncatalogued, L"Delete"};

// The names follow the order of `metadata_property_kinds`, so a combo index is used directly as an
// index into that array in `add_property`.
wxArrayString kind_names() {
    wxArrayString names;
    for (auto const& kind : data::metadata_property_kinds)
        names.Add(wxString{property_list_name(kind)});
    return names;
}

} // namespace

metadata_dialog::metadata_dialog(wxWindow* parent)
    : wxDialog{parent,
               wxID_ANY,
               translate(metadata_title),
               wxDefaultPosition,
               wxSize{400, 500},
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"} {
    kinds_ = new wxComboBox(this, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize, kind_names(),
                            wxCB_READONLY, wxDefaultValidator, L"comboBox");
    // The first kind is preselected, so Add works straight away.
    kinds_->SetSelection(0);
    set_accessible_name(*kinds_, spoken_caption(translate(metadata_title)));
    add_ = new wxButton(this, wxID_ANY, translate(add_label));
    auto* const show_xml = new wxButton(this, wxID_ANY, translate(show_xml_label));
    // The area scrolls vertically only, 10 pixels per scroll unit.
    area_ =
        new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL, L"panel");
    area_->SetSizer(new wxBoxSizer(wxVERTICAL));
    area_->SetScrollRate(0, 10);

    auto* const choosing = new wxBoxSizer(wxHORIZONTAL);
    choosing->Add(kinds_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    choosing->Add(add_, 0, wxALIGN_CENTER_VERTICAL);
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(choosing, 0, wxEXPAND | wxALL, 12);
    layout->Add(show_xml, 0, wxLEFT | wxRIGHT, 12);
    layout->Add(area_, 1, wxEXPAND | wxALL, 12);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    // The dialog starts at 400 × 500 and grows to its best size where that is larger, but it never
    // shrinks below the starting size.
    auto size = GetSize();
    size.IncTo(GetBestSize());
    SetSize(size);

    add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_property(); });
    // Shows the XML of what `document()` would return at that moment, including properties whose
    // text is still empty.
    show_xml->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&) { show_metadata_xml(this, document().save()); });
    // Runs once at the start, after the button sizer exists, so OK is found and begins disabled.
    properties_changed();
}

void metadata_dialog::add_property() {
    auto const chosen = kinds_->GetSelection();
    if (chosen == wxNOT_FOUND)
        return;
    // `at` relies on the combo's items matching the order of the kinds array.
    auto const& kind = data::metadata_property_kinds.at(static_cast<std::size_t>(chosen));
    auto const property = composition_.add(kind);
    auto const caption = property_caption(kind);

    // One panel per property, so destroying it removes the caption, the delete button and the
    // field together.
    auto* const widget = new wxPanel(area_);
    auto* const remove =
        new wxBitmapButton(widget, wxID_ANY, wxArtProvider::GetBitmap(wxART_DELETE, wxART_BUTTON));
    set_accessible_name(*remove, translate(delete_label) + L" " + caption);
    remove->SetToolTip(translate(delete_label));
    bool const long_text = is_long_text(kind);
    // The long-text kind gets an 80-pixel-high multiline field. Every other kind gets a single
    // line.
    auto* const text =
        new wxTextCtrl(widget, wxID_ANY, {}, wxDefaultPosition,
                       long_text ? wxSize{-1, 80} : wxDefaultSize, long_text ? wxTE_MULTILINE : 0);
    set_accessible_name(*text, caption);

    auto* const heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(new wxStaticText(widget, wxID_ANY, wxString{caption}), 1, wxALIGN_CENTER_VERTICAL);
    heading->Add(remove, 0, wxALIGN_CENTER_VERTICAL);
    auto* const column = new wxBoxSizer(wxVERTICAL);
    column->Add(heading, 0, wxEXPAND | wxBOTTOM, 2);
    column->Add(text, 0, wxEXPAND);
    widget->SetSizer(column);
    area_->GetSizer()->Add(widget, 0, wxEXPAND | wxBOTTOM, 8);

    // The handle is captured by value and stays valid, because the composition never erases
    // entries.
    text->Bind(wxEVT_TEXT, [this, property, text](wxCommandEvent&) {
        composition_.set_text(property, text->GetValue().ToStdWstring());
    });
    remove->Bind(wxEVT_BUTTON, [this, widget, property](wxCommandEvent&) {
        // The button belongs to the widget: it goes once its click is handled.
        CallAfter([this, widget, property] { remove_property(widget, property); });
    });
    properties_changed();
    // Focus moves to the new field, so typing can start at once.
    text->SetFocus();
}

void metadata_dialog::remove_property(wxWindow* widget, metadata_composition::handle property) {
    composition_.remove(property);
    // The widget is detached from the sizer before it is destroyed, so the sizer keeps no pointer
    // to a dead window.
    area_->GetSizer()->Detach(widget);
    widget->Destroy();
    properties_changed();
}

void metadata_dialog::properties_changed() {
    area_->FitInside(); // the scroll range: what lies beyond the visible height
    // Lays out again so the remaining panels close up the gap.
    area_->Layout();
    // `FindWindow` may return null, in which case OK is left as it is.
    if (auto* const ok = FindWindow(wxID_OK))
        ok->Enable(!composition_.empty());
}

std::optional<data::metadata_document> ask_metadata(wxWindow* parent) {
    metadata_dialog dialog{parent};
    // The dialog lives on the stack, so its document is read after `ShowModal` returns and before
    // the dialog is destroyed.
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.document();
}

} // namespace talvora::gui
