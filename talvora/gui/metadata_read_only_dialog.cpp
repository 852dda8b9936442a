/*
 * Shows a stored metadata document in two ways. `metadata_read_only_dialog` parses it and lists
 * each property as a caption over a read-only field. `metadata_xml_dialog` shows the raw bytes
 * decoded as text. `show_metadata` and `show_metadata_xml` create one of these dialogs on the
 * stack and run it modally, returning once it is closed. The read-only dialog's XML button opens
 * the XML dialog over itself for the same document.
 */
#include "talvora/gui/metadata_read_only_dialog.hpp"

#include "talvora/data/metadata_document.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/metadata_property_texts.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

#include <string_view>

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message show_xml_label{{.sorvane = 106}, L"Show metadata XML"};
constexpr localisation::catalogue_message xml_title{localisation::uncatalogued, L"XML"};

// Reinterprets the buffer's bytes as chars and decodes them as UTF-8 with the lenient converter.
std::wstring text_of(octet_buffer const& document) {
    auto const bytes = document.span();
    return text::utf8_to_wide_lenient(
        std::string_view{reinterpret_cast<char const*>(bytes.data()), bytes.size()});
}

} // namespace

metadata_read_only_dialog::metadata_read_only_dialog(wxWindow* parent, std::wstring const& title,
                                                     octet_buffer const& document)
    : wxDialog{parent,           wxID_ANY,
               wxString{title},  wxDefaultPosition,
               wxSize{400, 500}, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"},
      document_{document} {
    auto* const area =
        new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL, L"panel");
    auto* const properties = new wxBoxSizer(wxVERTICAL);
    // Properties are listed in the order in which the parsed document yields them.
    for (auto const& property : data::metadata_document::open(document_.span()).properties()) {
        auto const* const kind = kind_of(property);
        // A kind this program does not know is captioned with its stored name, untranslated, and
        // gets a single-line field.
        auto const caption = kind != nullptr ? property_caption(*kind) : property.name;
        bool const long_text = kind != nullptr && is_long_text(*kind);
        auto* const value =
            new wxTextCtrl(area, wxID_ANY, wxString{property.value}, wxDefaultPosition,
                           long_text ? wxSize{-1, 80} : wxDefaultSize,
                           wxTE_READONLY | (long_text ? wxTE_MULTILINE : 0));
        set_accessible_name(*value, caption);
        properties->Add(new wxStaticText(area, wxID_ANY, wxString{caption}), 0, wxBOTTOM, 2);
        properties->Add(value, 0, wxEXPAND | wxBOTTOM, 8);
    }
    area->SetSizer(properties);
    // The area scrolls vertically, 10 pixels per scroll unit.
    area->SetScrollRate(0, 10);

    auto* const show_xml = new wxButton(this, wxID_ANY, localisation::translate(show_xml_label));
    show_xml->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_metadata_xml(this, document_); });

    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(area, 1, wxEXPAND | wxALL, 12);
    layout->Add(show_xml, 0, wxLEFT | wxRIGHT, 12);
    // Only OK is offered, since nothing here can be changed.
    layout->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    // The dialog starts at 400 × 500 and grows to its best size where that is larger, but it never
    // shrinks below the starting size.
    auto size = GetSize();
    size.IncTo(GetBestSize());
    SetSize(size);
}

metadata_xml_dialog::metadata_xml_dialog(wxWindow* parent, octet_buffer const& document)
    : wxDialog{parent,
               wxID_ANY,
               localisation::translate(xml_title),
               wxDefaultPosition,
               wxSize{500, 400},
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"} {
    auto* const text =
        new wxTextCtrl(this, wxID_ANY, wxString{text_of(document)}, wxDefaultPosition,
                       wxDefaultSize, wxTE_READONLY | wxTE_MULTILINE | wxHSCROLL);
    // The accessible name is the fixed word "XML" and is not translated.
    set_accessible_name(*text, L"XML");
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(text, 1, wxEXPAND | wxALL, 8);
    layout->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
}

// Runs modally and returns once the user has closed the dialog.
void show_metadata_xml(wxWindow* parent, octet_buffer const& document) {
    metadata_xml_dialog dialog{parent, document};
    dialog.ShowModal();
}

// Runs modally with the caller's title and returns once the user has closed the dialog.
void show_metadata(wxWindow* parent, octet_buffer const& document, std::wstring const& title) {
    metadata_read_only_dialog dialog{parent, title, document};
    dialog.ShowModal();
}

} // namespace talvora::gui
