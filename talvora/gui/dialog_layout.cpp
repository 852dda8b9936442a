/*
 * Layout helpers for the small prompts. field_grid collects caption and value pairs in a
 * two-column flexible grid whose second column stretches. lay_out_with_buttons stacks a wrapped
 * explanation, that grid's sizer and the standard buttons, then fits the dialog around them.
 */
#include "talvora/gui/dialog_layout.hpp"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

constexpr int gap = 8;
constexpr int margin = 12;
constexpr int explanation_width = 420;

} // namespace

field_grid::field_grid(wxWindow& parent)
    : parent_{parent}, grid_{new wxFlexGridSizer(2, wxSize{gap, gap})} {
    grid_->AddGrowableCol(1);
}

void field_grid::add_fact(std::wstring const& caption, std::wstring const& fact) {
    grid_->Add(new wxStaticText(&parent_, wxID_ANY, wxString{caption}), 0, wxALIGN_TOP);
    // A fact may come from outside (a server's realm): an ampersand in it is no mnemonic.
    auto* const text = new wxStaticText(&parent_, wxID_ANY, wxControl::EscapeMnemonics(fact));
    grid_->Add(text, 1, wxEXPAND);
}

void field_grid::add_field(std::wstring const& caption, wxWindow& field) {
    // Centred vertically beside its control, whereas a fact's caption is aligned to the top of a
    // fact that may span several lines.
    grid_->Add(new wxStaticText(&parent_, wxID_ANY, wxString{caption}), 0, wxALIGN_CENTER_VERTICAL);
    grid_->Add(&field, 1, wxEXPAND);
}

wxSizer* field_grid::sizer() const noexcept {
    return grid_;
}

void lay_out_with_buttons(wxDialog& dialog, std::wstring const& explanation, wxSizer* content,
                          long buttons) {
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    auto* const text = new wxStaticText(&dialog, wxID_ANY, wxString{explanation});
    // Wrapping before the fit lets the dialog's width come from the wrapped text rather than from
    // one long line.
    text->Wrap(dialog.FromDIP(explanation_width));
    layout->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
    layout->Add(content, 1, wxEXPAND | wxALL, margin);
    layout->Add(dialog.CreateStdDialogButtonSizer(buttons), 0, wxEXPAND | wxALL, gap);
    dialog.SetSizerAndFit(layout);
    // The fitted size becomes the minimum, so the user cannot shrink the dialog below its texts.
    dialog.SetMinSize(dialog.GetSize());
}

} // namespace talvora::gui
