/*
 * Builds a dialog that pairs each listed path with its computed hash and compares that hash with
 * what the user types. The constructor keeps the hashes, fills a read-only combo box with the
 * paths, lays out caption/field rows and binds two handlers. A path selection runs
 * show_selected_hash, which shows that path's hash and then runs compare. Each edit of the entered
 * hash runs compare, which sets the result label.
 */
#include "talvora/gui/hash_match_dialog.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/utils/hash_string.hpp"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message hashes_title{{.sorvane = 196}, L"Hashes"};
constexpr localisation::catalogue_message file_path_caption{{.sorvane = 172}, L"File path: "};
constexpr localisation::catalogue_message computed_caption{{.sorvane = 173}, L"Computed hash: "};
constexpr localisation::catalogue_message entered_caption{{.sorvane = 174}, L"Entered hash: "};
constexpr localisation::catalogue_message entered_hint{
    {.sorvane = 175}, L"Enter a hash here for comparison with the computed hash"};

wxArrayString choices_of(std::vector<std::wstring> const& paths) {
    wxArrayString choices;
    for (auto const& path : paths)
        choices.Add(wxString{path});
    return choices;
}

} // namespace

hash_match_dialog::hash_match_dialog(wxWindow* parent, std::wstring const& title,
                                     std::vector<std::wstring> paths,
                                     std::vector<std::wstring> hashes)
    : wxDialog{parent,           wxID_ANY,
               wxString{title},  wxDefaultPosition,
               wxSize{640, 280}, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"},
      hashes_{std::move(hashes)} {
    auto const file_path = localisation::translate(file_path_caption);
    auto const computed = localisation::translate(computed_caption);
    auto const entered = localisation::translate(entered_caption);

    // It is read-only, so a selection is one of the listed paths, and its index also indexes
    // hashes_.
    path_choice_ = new wxComboBox(this, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
                                  choices_of(paths), wxCB_READONLY);
    computed_hash_ =
        new wxTextCtrl(this, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    entered_hash_ = new wxTextCtrl(this, wxID_ANY);
    result_ = new wxStaticText(this, wxID_ANY, {});
    set_accessible_name(*path_choice_, spoken_caption(file_path));
    set_accessible_name(*computed_hash_, spoken_caption(computed));
    set_accessible_name(*entered_hash_, spoken_caption(entered));

    auto* const fields = new wxFlexGridSizer(2, wxSize{8, 8});
    // Only the field column grows when the dialog is widened.
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, wxString{file_path}), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(path_choice_, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, wxString{computed}), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(computed_hash_, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, wxString{entered}), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(entered_hash_, 1, wxEXPAND);
    // Empty cells keep the hint and the result under the fields, in the second column.
    fields->AddSpacer(0);
    fields->Add(new wxStaticText(this, wxID_ANY, wxString{localisation::translate(entered_hint)}));
    fields->AddSpacer(0);
    fields->Add(result_, 1, wxEXPAND);

    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(fields, 1, wxEXPAND | wxALL, 12);
    layout->Add(CreateStdDialogButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    // The minimum is the best size for the translated captions, so the dialog cannot be shrunk to
    // cut them off.
    SetMinSize(GetBestSize());
    auto size = GetSize();
    size.IncTo(GetBestSize()); // room for the texts in every language
    SetSize(size);

    path_choice_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { show_selected_hash(); });
    entered_hash_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { compare(); });
    // With no paths nothing is selected, and the computed field stays empty.
    if (!paths.empty())
        path_choice_->SetSelection(0);
    // Called directly because SetSelection does not send wxEVT_COMBOBOX.
    show_selected_hash();
    entered_hash_->SetFocus();
}

void hash_match_dialog::show_selected_hash() {
    auto const selected = path_choice_->GetSelection();
    // wxNOT_FOUND casts to a huge index, so the test on `selected` comes first. A selection past
    // the hashes, such as the third of three paths with two hashes, shows an empty hash.
    auto const index = static_cast<std::size_t>(selected);
    computed_hash_->ChangeValue(
        selected != wxNOT_FOUND && index < hashes_.size() ? wxString{hashes_[index]} : wxString{});
    // The entered hash is compared anew against the hash now shown.
    compare();
}

// Says nothing until a hash is entered.
void hash_match_dialog::compare() {
    auto const entered = entered_hash_->GetValue().ToStdWstring();
    auto const match = pki::hash_strings_match(computed_hash_->GetValue().ToStdWstring(), entered);
    // Empty input clears the label; otherwise it shows the text pki gives for the match result.
    result_->SetLabel(entered.empty() ? wxString{} : wxString{pki::hash_comparison_text(match)});
    // Re-lays out the dialog, since the label's length changes with the result.
    Layout();
}

void show_hash_match(wxWindow* parent, std::vector<std::wstring> paths,
                     std::vector<std::wstring> hashes) {
    hash_match_dialog dialog{parent, localisation::translate(hashes_title), std::move(paths),
                             std::move(hashes)};
    dialog.ShowModal();
}

} // namespace talvora::gui
