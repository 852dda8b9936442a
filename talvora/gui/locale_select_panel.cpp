/*
 * Builds a caption beside a read-only combo box. The combo's items follow the order of `choices_`,
 * so a selection index is also an index into `choices_`. The initial selection is found by
 * comparing normalised language codes. `chosen_code` falls back to the code the panel was given
 * while nothing is selected.
 */
#include "talvora/gui/locale_select_panel.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/translation/target_language.hpp"

#include <algorithm>

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message select_language_caption{{.dormisk = 183},
                                                                  L"Select language: "};

// Display names are kept in the order of `choices`, which keeps combo indices and vector indices
// aligned.
wxArrayString display_names(std::vector<translation::language_choice> const& choices) {
    wxArrayString names;
    for (auto const& choice : choices)
        names.Add(wxString{choice.display_name});
    return names;
}

} // namespace

// Both sides are normalised before comparing. The first match wins, and its offset from the start
// of `choices` is returned.
std::optional<std::size_t> choice_index(std::vector<translation::language_choice> const& choices,
                                        std::wstring_view code) {
    auto const wanted = translation::normalised_language_code(code);
    auto const found = std::ranges::find_if(choices, [&wanted](auto const& choice) {
        return translation::normalised_language_code(choice.code) == wanted;
    });
    if (found == choices.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - choices.begin());
}

locale_select_panel::locale_select_panel(wxWindow* parent,
                                         std::vector<translation::language_choice> choices,
                                         std::wstring current_code)
    : wxPanel{parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, L"panel"},
      choices_{std::move(choices)}, current_code_{std::move(current_code)} {
    // The caption is translated once and used both for the visible label and for the combo's
    // accessible name.
    auto const caption = locale_select_panel::caption();
    list_ = new wxComboBox(this, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
                           display_names(choices_), wxCB_READONLY, wxDefaultValidator, L"comboBox");
    set_accessible_name(*list_, spoken_caption(caption));
    // If the current code is not offered, nothing is selected, and `chosen_code` returns
    // `current_code_` until the user makes a choice.
    if (auto const current = choice_index(choices_, current_code_))
        list_->SetSelection(static_cast<int>(*current));

    auto* const row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, wxString{caption}), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(list_, 1, wxALIGN_CENTER_VERTICAL);
    SetSizer(row);
}

std::wstring locale_select_panel::caption() {
    return localisation::translate(select_language_caption);
}

std::wstring locale_select_panel::chosen_code() const {
    auto const selected = list_->GetSelection();
    if (selected == wxNOT_FOUND)
        return current_code_;
    // `at` throws if the index is beyond `choices_`. The combo holds exactly one item per choice.
    return choices_.at(static_cast<std::size_t>(selected)).code;
}

} // namespace talvora::gui
