/*
 * Builds a panel for the results of one kind: a read-only list, lines for status, message and
 * details, a grid of facts and a column of buttons. Which fact rows and buttons exist is fixed
 * from the view of the first selection; later selections only relabel, refill and enable them
 * through show_selected, which asks view_of_ for a fresh view each time. selected_ stays empty
 * only when there are no entries. A button press asks for the view again and calls act_ only for
 * an enabled button while a result is selected.
 */
#include "talvora/gui/verification_result_page.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message details_caption{{.sorvane = 293}, L"Details: "};
constexpr localisation::catalogue_message message_caption{{.sorvane = 294}, L"Message: "};

// Keeps the entries' order, so a list index equals an entry index.
wxArrayString labels_of(result_entries const& entries) {
    wxArrayString labels;
    for (auto const& label : entries.labels)
        labels.Add(wxString{label});
    return labels;
}

// A value the user reads and may copy (a hash, an error's details), as wide as the page
// allows whatever its length.
wxTextCtrl* value_field(wxWindow* page, std::wstring const& caption) {
    // Read-only and borderless on the page's colour, so it reads like a label yet its text can be
    // selected and copied.
    auto* const value = new wxTextCtrl(page, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
                                       wxTE_READONLY | wxBORDER_NONE);
    value->SetBackgroundColour(page->GetBackgroundColour());
    set_accessible_name(*value, spoken_caption(caption));
    return value;
}

// A heading in bold. Bold markup rather than a bold font: GTK measures a label's new font
// only once it draws it, so a label sized before then is cut off.
void show_heading(wxStaticText& heading, std::wstring const& text) {
    // Escapes &, < and > so the text cannot be read as markup; for example "A<B & C" becomes
    // "<b>A&lt;B &amp; C</b>".
    std::wstring markup = L"<b>";
    for (wchar_t const c : text) {
        switch (c) {
        case L'&':
            markup += L"&amp;";
            break;
        case L'<':
            markup += L"&lt;";
            break;
        case L'>':
            markup += L"&gt;";
            break;
        default:
            markup += c;
        }
    }
    heading.SetLabelMarkup(wxString{markup + L"</b>"});
}

// A caption and the value it introduces, in the two columns of `grid`.
template <typename Value>
Value* add_line(wxWindow* page, wxFlexGridSizer* grid, std::wstring const& caption, Value* value) {
    grid->Add(new wxStaticText(page, wxID_ANY, wxString{caption}), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(value, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    return value;
}

} // namespace

verification_result_page::verification_result_page(wxWindow* parent, std::wstring const& list_name,
                                                   std::wstring const& status_caption,
                                                   result_entries const& entries,
                                                   view_function view_of, action_function act)
    : wxPanel{parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, L"panel"},
      view_of_{std::move(view_of)}, act_{std::move(act)} {
    list_ = new wxComboBox(this, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize, labels_of(entries),
                           wxCB_READONLY, wxDefaultValidator, L"comboBox");
    set_accessible_name(*list_, list_name);
    // The first entry is selected whenever there are entries, even when the list is disabled, so
    // the page still shows a result.
    if (!entries.labels.empty())
        selected_ = 0;
    // A disabled list shows no selection, although selected_ may still be 0.
    if (entries.selectable)
        list_->SetSelection(0);
    else
        list_->Disable();

    // Two columns with 8 px between them and 6 px between rows; only the value column grows.
    auto* const lines = new wxFlexGridSizer(2, wxSize{8, 6});
    lines->AddGrowableCol(1);
    status_ = add_line(this, lines, status_caption, new wxStaticText(this, wxID_ANY, {}));
    auto const message = localisation::translate(message_caption);
    message_ = add_line(this, lines, message, value_field(this, message));
    auto const details = localisation::translate(details_caption);
    details_ = add_line(this, lines, details, value_field(this, details));

    // Only this first view decides how many fact rows and which buttons the page has.
    auto const first = view_of_(selected_);
    auto* const facts = new wxFlexGridSizer(2, wxSize{8, 6});
    facts->AddGrowableCol(1);
    for (auto const& fact : first.facts) {
        auto* const caption = new wxStaticText(this, wxID_ANY, wxString{fact.caption});
        // A heading shows its caption in bold, fills the value column with a spacer and is stored
        // with no value field, which marks it for show_selected.
        if (fact.heading) {
            show_heading(*caption, fact.caption);
            facts->Add(caption);
            facts->AddSpacer(0);
            facts_.emplace_back(caption, nullptr);
            continue;
        }
        auto* const value = value_field(this, fact.caption);
        facts->Add(caption, 0, wxALIGN_CENTER_VERTICAL);
        facts->Add(value, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        facts_.emplace_back(caption, value);
    }
    auto* const buttons = new wxBoxSizer(wxVERTICAL);
    for (auto const& shown : first.buttons) {
        auto* const pressed = new wxButton(this, wxID_ANY, wxString{shown.label});
        // The press asks for the view of the current selection, so the enabled state reflects what
        // is shown now; act_ runs once for each enabled entry with this action.
        pressed->Bind(wxEVT_BUTTON, [this, action = shown.action](wxCommandEvent&) {
            auto const view = view_of_(selected_);
            for (auto const& candidate : view.buttons)
                if (candidate.action == action && candidate.enabled && selected_)
                    act_(action, *selected_);
        });
        buttons->Add(pressed, 0, wxEXPAND | wxBOTTOM, 4);
        buttons_.emplace_back(shown.action, pressed);
    }

    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(list_, 0, wxEXPAND | wxBOTTOM, 10);
    layout->Add(lines, 0, wxEXPAND | wxBOTTOM, 10);
    layout->Add(facts, 0, wxEXPAND | wxBOTTOM, 10);
    layout->Add(buttons, 0, wxALIGN_LEFT);
    auto* const frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(layout, 1, wxEXPAND | wxALL, 12);
    SetSizer(frame);

    // wxNOT_FOUND keeps the previous selection, but the page is refreshed either way.
    list_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        if (auto const chosen = list_->GetSelection(); chosen != wxNOT_FOUND)
            selected_ = static_cast<std::size_t>(chosen);
        show_selected();
    });
    // Fills the status, texts, facts and button states for the initial selection.
    show_selected();
}

void verification_result_page::select(std::size_t index) {
    // Indexes past the list's end are ignored.
    if (index >= list_->GetCount())
        return;
    selected_ = index;
    // SetSelection sends no wxEVT_COMBOBOX, so the page is refreshed here.
    list_->SetSelection(static_cast<int>(index));
    show_selected();
}

wxButton* verification_result_page::button_for(result_action action) const {
    // Returns the first button with the action; the set of buttons comes only from the first view.
    for (auto const& [shown_action, shown] : buttons_)
        if (shown_action == action)
            return shown;
    return nullptr;
}

void verification_result_page::show_selected() {
    auto const view = view_of_(selected_);
    status_->SetLabel(wxString{view.status});
    // ChangeValue rather than SetValue, so no wxEVT_TEXT is sent.
    message_->ChangeValue(wxString{view.message});
    details_->ChangeValue(wxString{view.details});
    // Only rows present in both the page and the view are updated; any other rows keep their
    // previous text.
    for (std::size_t index = 0; index < facts_.size() && index < view.facts.size(); ++index) {
        auto const& [caption, value] = facts_[index];
        if (value == nullptr) {
            show_heading(*caption, view.facts[index].caption);
            continue;
        }
        caption->SetLabel(wxString{view.facts[index].caption});
        value->ChangeValue(wxString{view.facts[index].value});
    }
    // Buttons are matched to the view by position, not by action.
    for (std::size_t index = 0; index < buttons_.size() && index < view.buttons.size(); ++index)
        buttons_[index].second->Enable(view.buttons[index].enabled);
    // New texts change widths, so the panel is laid out again.
    Layout();
}

} // namespace talvora::gui
