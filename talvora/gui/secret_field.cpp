/*
 * Reads a typed secret straight out of the GtkEntry behind a single-line wxTextCtrl into a
 * secret_buffer or credential_chars. Each take_secret() overload copies or decodes the entry's own
 * text, empties the field whether or not the copy worked, and clears `out` on failure.
 */
#include "talvora/gui/secret_field.hpp"

#include "talvora/text/utf.hpp"

#include <gtk/gtk.h>

#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

// A single-line wxTextCtrl is a GtkEntry on this toolkit.
GtkEntry* entry_of(wxTextCtrl& field) {
    // This relies on the wxGTK port, where the handle of a single-line text control is a GtkEntry.
    return GTK_ENTRY(field.GetHandle());
}

std::string_view typed_text(wxTextCtrl& field) {
    // The view points into the entry's own storage and is valid only until the entry's text
    // changes.
    return gtk_entry_get_text(entry_of(field));
}

void empty_field(wxTextCtrl& field) {
    gtk_entry_set_text(entry_of(field), "");
}

} // namespace

wxTextCtrl* make_secret_field(wxWindow* parent) {
    return new wxTextCtrl(parent, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
}

bool take_secret(wxTextCtrl& field, utils::secret_buffer& out) {
    bool const kept = out.assign(typed_text(field));
    // The field is emptied even when the text did not fit, so the secret never stays on screen.
    empty_field(field);
    if (!kept)
        out.clear();
    return kept;
}

bool take_secret(wxTextCtrl& field, data::http::credential_chars& out) {
    // Clears `out` first, so the decoded text starts at its beginning.
    out.clear();
    // Decodes the UTF-8 text into at most `capacity` characters of `out`; an empty optional counts
    // as failure.
    bool const kept = text::decode_utf8(typed_text(field), {out.data(), out.capacity}).has_value();
    empty_field(field);
    // Drops anything already written by a decode that failed.
    if (!kept)
        out.clear();
    return kept;
}

} // namespace talvora::gui
