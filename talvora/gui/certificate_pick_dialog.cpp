/*
 * Offers a certificate chooser made of two parts. A virtual list control displays
 * certificate_rows. A dialog around it fills the list from one store or from all user stores,
 * optionally with provider details, and keeps the selection across reloads by certificate hash.
 * pick_certificate runs the dialog, or skips it when a caller's pre-selection is found. It returns
 * the chosen certificate with its hash and stores that hash in the settings. It throws a cancelled
 * error when nothing is chosen.
 */
#include "talvora/gui/certificate_pick_dialog.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message pick_title{{.sorvane = 260}, L"Select certificate"};
constexpr localisation::catalogue_message all_stores_label{{.sorvane = 261},
                                                           L"All certificate stores"};
constexpr localisation::catalogue_message provider_label{{.sorvane = 262}, L"CSP"};
constexpr localisation::catalogue_message reload_label{{.sorvane = 263}, L"Reload"};
constexpr localisation::catalogue_message detail_label{{.sorvane = 264}, L"Detail"};
constexpr localisation::catalogue_message error_getting_certificate{
    {.sorvane = 265}, L"Error getting certificate from user"};

std::vector<pki::certificate> certificates_of(pki::cert_store const& store, bool all_stores) {
    // With all_stores set, the store passed in is not consulted.
    return all_stores ? pki::all_user_stores() : store.certificates();
}

} // namespace

// wxLC_VIRTUAL means the control holds no text itself: it asks OnGetItemText for each cell it
// paints, and those cells are read from rows_.
cert_list_ctrl::cert_list_ctrl(wxWindow* parent)
    : wxListCtrl{parent,
                 wxID_ANY,
                 wxDefaultPosition,
                 wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL,
                 wxDefaultValidator,
                 L"listCtrl"} {
    for (auto const& column : certificate_columns)
        AppendColumn(localisation::translate(column.header), wxLIST_FORMAT_LEFT, column.width);
    set_accessible_name(*this, localisation::translate(pick_title));
}

void cert_list_ctrl::show(certificate_rows rows, std::optional<std::size_t> selected) {
    rows_ = std::move(rows);
    // rows_ is replaced before the count is set, so OnGetItemText already reads the new rows when
    // the control asks for them. Refresh repaints rows whose count did not change.
    SetItemCount(static_cast<long>(rows_.size()));
    Refresh();
    if (selected) {
        auto const item = static_cast<long>(*selected);
        // Selecting and focusing the row makes it the current item for the keyboard, and
        // EnsureVisible scrolls the list to it.
        SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(item);
    }
}

std::optional<std::size_t> cert_list_ctrl::selected_row() const {
    // Searching from -1 finds the first selected item; with single selection it is the only one.
    // An index outside rows_ counts as no selection.
    long const item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0 || static_cast<std::size_t>(item) >= rows_.size())
        return std::nullopt;
    return static_cast<std::size_t>(item);
}

wxString cert_list_ctrl::OnGetItemText(long item, long column) const {
    if (item < 0 || column < 0 || static_cast<std::size_t>(item) >= rows_.size())
        return {};
    return wxString{rows_.cell(static_cast<std::size_t>(item), static_cast<std::size_t>(column))};
}

certificate_pick_dialog::certificate_pick_dialog(wxWindow* parent, pki::cert_store store,
                                                 registry::product_settings settings,
                                                 pki::certificate_request const& request)
    : wxDialog{parent,
               wxID_ANY,
               request.title.empty() ? localisation::translate(pick_title) : request.title,
               wxDefaultPosition,
               wxSize{800, 300},
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"},
      store_{std::move(store)}, settings_{std::move(settings)} {
    list_ = new cert_list_ctrl(this);
    all_stores_ = new wxCheckBox(this, wxID_ANY, localisation::translate(all_stores_label));
    with_provider_ = new wxCheckBox(this, wxID_ANY, localisation::translate(provider_label));
    auto* const reload_button = new wxButton(this, wxID_ANY, localisation::translate(reload_label));
    auto* const detail_button = new wxButton(this, wxID_ANY, localisation::translate(detail_label));
    // The checkbox starts from the saved setting, which the first load below reads.
    all_stores_->SetValue(settings_.use_all_stores());

    auto* const options = new wxBoxSizer(wxHORIZONTAL);
    options->Add(all_stores_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    options->Add(with_provider_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    options->AddStretchSpacer();
    options->Add(reload_button, 0, wxRIGHT, 8);
    options->Add(detail_button, 0);
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    if (!request.purpose.empty()) {
        // The purpose may come from a plug-in: an ampersand in it is no mnemonic.
        layout->Add(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(request.purpose)),
                    0, wxLEFT | wxRIGHT | wxTOP, 8);
        // The purpose then also names the list for assistive technologies, in place of the title
        // the list set for itself.
        set_accessible_name(*list_, request.purpose);
    }
    layout->Add(list_, 1, wxEXPAND | wxALL, 8);
    layout->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);

    all_stores_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The choice is saved at once, before reloading, so it is kept even if the dialog is
        // cancelled.
        settings_.set_use_all_stores(all_stores_->GetValue());
        reload();
    });
    with_provider_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { reload(); });
    reload_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reload(); });
    detail_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_selected(); });
    // Activating a row, for example by double-click or Enter, accepts the dialog as OK does.
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EndModal(wxID_OK); });

    // A hash pre-selected by the caller wins over the one remembered from the last pick.
    load(request.preselected.empty() ? settings_.picked_cert_hash() : request.preselected);
}

void certificate_pick_dialog::reload() {
    auto const selected = list_->selected_row();
    // The current selection is carried across the reload by its hash, so it follows the
    // certificate even if rows move. With nothing selected, an empty hash is passed.
    load(selected ? list_->rows().cell(*selected, hash_column) : std::wstring{});
}

void certificate_pick_dialog::show_selected() {
    if (auto const selected = list_->selected_row())
        show_certificate(this, list_->rows().certificate(*selected));
}

void certificate_pick_dialog::load(std::wstring_view selected_hash) {
    certificate_rows rows{certificates_of(store_, all_stores_->GetValue()),
                          with_provider_->GetValue()};
    auto const selected = rows.row_with_hash(selected_hash);
    list_->show(std::move(rows), selected);
}

picked_certificate pick_certificate(wxWindow* parent, pki::cert_store const& store,
                                    pki::certificate_request const& request, bool use_preselected,
                                    registry::product_settings const& settings) {
    certificate_pick_dialog dialog{parent, store, settings, request};
    auto const& list = dialog.list();
    // Only a hash the caller pre-selected is taken without asking; the one remembered from
    // the last pick merely starts the dialog there, or clearing a pre-selection would never
    // bring the dialog back.
    bool const chosen = (use_preselected && !request.preselected.empty() && list.selected_row()) ||
                        (dialog.ShowModal() == wxID_OK && list.selected_row());
    // Cancel, or OK with no row selected, ends in a cancelled error.
    if (!chosen)
        throw winapi_error{localisation::translate(error_getting_certificate),
                           error_code::cancelled};
    auto const row = *list.selected_row();
    // The hash comes from the row's hash column, the same value that load and reload select by.
    picked_certificate picked{list.rows().certificate(row), list.rows().cell(row, hash_column)};
    // Remembered so that the next dialog starts on this certificate.
    settings.set_picked_cert_hash(picked.hash);
    return picked;
}

} // namespace talvora::gui
