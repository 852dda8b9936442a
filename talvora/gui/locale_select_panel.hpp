#pragma once

#include "talvora/translation/language_choices.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/panel.h>

class wxComboBox;

namespace talvora::gui {

// Where `code` stands among `choices`: "sk-SK" is found as "sk_SK", as the translators
// treat them alike. Nothing when the code is not offered.
std::optional<std::size_t> choice_index(std::vector<translation::language_choice> const& choices,
                                        std::wstring_view code);

// "Select language: " beside a read-only list of the languages that can be chosen, the
// language of `current_code` selected.
class locale_select_panel : public wxPanel {
public:
    locale_select_panel(wxWindow* parent, std::vector<translation::language_choice> choices,
                        std::wstring current_code);

    // "Select language: " in the user's language.
    static std::wstring caption();

    // The code of the selected language; `current_code` while none is selected.
    std::wstring chosen_code() const;

    wxComboBox& language_list() const noexcept { return *list_; }

private:
    std::vector<translation::language_choice> choices_;
    std::wstring current_code_;
    wxComboBox* list_ = nullptr;
};

} // namespace talvora::gui
