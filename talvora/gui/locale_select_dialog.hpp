#pragma once

#include "talvora/gui/locale_select_panel.hpp"

#include <wx/dialog.h>

namespace talvora::gui {

// The language list with OK and Cancel, under the caller's title; after OK the caller reads
// the chosen code.
class locale_select_dialog : public wxDialog {
public:
    locale_select_dialog(wxWindow* parent, std::wstring const& title,
                         std::vector<translation::language_choice> choices,
                         std::wstring current_code);

    std::wstring chosen_code() const { return panel_->chosen_code(); }
    locale_select_panel& panel() const noexcept { return *panel_; }

private:
    locale_select_panel* panel_ = nullptr;
};

} // namespace talvora::gui
