/*
 * Wraps a `locale_select_panel` in a dialog with standard OK and Cancel buttons. The panel owns
 * the choices and the current code. After `ShowModal` returns OK, the caller reads `chosen_code`,
 * which the dialog forwards from the panel.
 */
#include "talvora/gui/locale_select_dialog.hpp"

#include <wx/combobox.h>
#include <wx/sizer.h>

namespace talvora::gui {

locale_select_dialog::locale_select_dialog(wxWindow* parent, std::wstring const& title,
                                           std::vector<translation::language_choice> choices,
                                           std::wstring current_code)
    : wxDialog{parent,           wxID_ANY,
               wxString{title},  wxDefaultPosition,
               wxSize{400, 100}, wxDEFAULT_DIALOG_STYLE,
               L"dialog"},
      panel_{new locale_select_panel(this, std::move(choices), std::move(current_code))} {
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(panel_, 1, wxEXPAND | wxALL, 12);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    // The dialog starts at 400 × 100 and grows to its best size where that is larger, but it never
    // shrinks below the starting size.
    auto size = GetSize();
    size.IncTo(GetBestSize()); // room for long language names and translated captions
    SetSize(size);
    // Focus starts on the list, so the keyboard can change the language at once.
    panel_->language_list().SetFocus();
}

} // namespace talvora::gui
