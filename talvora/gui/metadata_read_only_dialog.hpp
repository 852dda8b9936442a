#pragma once

#include "talvora/octet_buffer.hpp"

#include <string>

#include <wx/dialog.h>

namespace talvora::gui {

// Stored metadata, read-only: each property under its caption, and a button that shows the
// document's XML.
class metadata_read_only_dialog : public wxDialog {
public:
    metadata_read_only_dialog(wxWindow* parent, std::wstring const& title,
                              octet_buffer const& document);

private:
    octet_buffer document_;
};

// The metadata document as it is stored, in a read-only text.
class metadata_xml_dialog : public wxDialog {
public:
    metadata_xml_dialog(wxWindow* parent, octet_buffer const& document);
};

// Shows the metadata document's XML until the user closes it.
void show_metadata_xml(wxWindow* parent, octet_buffer const& document);

// Shows stored metadata titled "Hash metadata" or "Signature metadata" as the caller says.
void show_metadata(wxWindow* parent, octet_buffer const& document, std::wstring const& title);

} // namespace talvora::gui
