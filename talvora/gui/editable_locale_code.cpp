/*
 * A panel that pairs a language-code text field with a "..." button. The button opens the language
 * selection dialog, starting on the code currently in the field, and writes the chosen code back
 * into the field. The registry is held by reference and read on each choice, so it must outlive
 * the panel.
 */
#include "talvora/gui/editable_locale_code.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/locale_select_dialog.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace talvora::gui {
editable_locale_code::editable_locale_code(wxWindow* parent, std::wstring const& code,
                                           translation::translator_registry& languages)
    : wxPanel{parent, wxID_ANY}, languages_{languages}, field_{new wxTextCtrl(this, wxID_ANY,
                                                                              wxString{code})},
      choose_{
          new wxButton(this, wxID_ANY, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT)} {
    // The "..." label tells nothing, so the button's spoken name and its tooltip both come from
    // the selection panel's caption.
    auto const choose_name = spoken_caption(locale_select_panel::caption());
    set_accessible_name(*choose_, choose_name);
    choose_->SetToolTip(wxString{choose_name});

    auto* const row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(field_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    row->Add(choose_, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(row);
    choose_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose(); });
}

std::wstring editable_locale_code::code() const {
    return field_->GetValue().ToStdWstring();
}

void editable_locale_code::choose() {
    locale_select_dialog dialog{this, spoken_caption(locale_select_panel::caption()),
                                translation::language_choices(languages_), code()};
    if (dialog.ShowModal() == wxID_OK)
        field_->ChangeValue(wxString{dialog.chosen_code()});
}

} // namespace talvora::gui
