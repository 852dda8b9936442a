/*
 * Builds the certificate viewer: a notebook of three report lists (general facts, every field, and
 * the chain with its statuses), each filled once when the dialog is built. An Export button writes
 * the certificate to a file the user chooses. The certificate is held in a member, which export
 * reads after construction. show_certificate runs the dialog modally.
 */
#include "talvora/gui/certificate_viewer_dialog.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/certificate_details.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/cert_store.hpp"

#include <chrono>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message title{localisation::uncatalogued, L"Certificate"};
constexpr localisation::catalogue_message general_page{localisation::uncatalogued, L"General"};
constexpr localisation::catalogue_message details_page{localisation::uncatalogued, L"Details"};
constexpr localisation::catalogue_message chain_page{localisation::uncatalogued,
                                                     L"Certification path"};
constexpr localisation::catalogue_message field_header{localisation::uncatalogued, L"Field"};
constexpr localisation::catalogue_message value_header{localisation::uncatalogued, L"Value"};
constexpr localisation::catalogue_message certificate_header{localisation::uncatalogued,
                                                             L"Certificate"};
constexpr localisation::catalogue_message status_header{localisation::uncatalogued, L"Status"};
constexpr localisation::catalogue_message export_label{localisation::uncatalogued, L"Export..."};
constexpr localisation::catalogue_message export_title{localisation::uncatalogued,
                                                       L"Export certificate"};
// The order of the filters sets the index that export_to_file reads: index 0 is DER and index 1 is
// PEM.
constexpr localisation::catalogue_message export_filter{
    localisation::uncatalogued,
    L"DER encoded certificate (*.cer)|*.cer|Base64 (PEM) encoded certificate (*.pem)|*.pem"};

// A two-column list of facts on a page of the book, named for screen readers by its page.
wxListCtrl* fact_list(wxNotebook& book, std::wstring const& page,
                      localisation::catalogue_message const& first_header,
                      localisation::catalogue_message const& second_header,
                      std::vector<certificate_fact> const& facts) {
    // Made as a child of the book, which takes the list as a page once AddPage runs.
    auto* const list = new wxListCtrl(&book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxLC_REPORT | wxLC_SINGLE_SEL);
    // Widths go through FromDIP, so the columns keep their apparent size on high-DPI screens.
    list->AppendColumn(wxString{localisation::translate(first_header)}, wxLIST_FORMAT_LEFT,
                       list->FromDIP(200));
    list->AppendColumn(wxString{localisation::translate(second_header)}, wxLIST_FORMAT_LEFT,
                       list->FromDIP(420));
    for (auto const& fact : facts) {
        // Each fact is inserted at the current end, so the rows keep the order of facts.
        auto const row = list->InsertItem(list->GetItemCount(), wxString{fact.label});
        list->SetItem(row, 1, wxString{fact.value});
    }
    book.AddPage(list, wxString{page});
    set_accessible_name(*list, page);
    return list;
}

} // namespace

certificate_viewer_dialog::certificate_viewer_dialog(wxWindow* parent, pki::certificate cert)
    : wxDialog{parent,
               wxID_ANY,
               wxString{localisation::translate(title)},
               wxDefaultPosition,
               wxSize{680, 460},
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER},
      cert_{std::move(cert)} {
    auto* const book = new wxNotebook(this, wxID_ANY);
    // One moment, cut to whole seconds, is handed to chain_facts, so every element of the chain is
    // given the same time.
    auto const now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    general_ = fact_list(*book, localisation::translate(general_page), field_header, value_header,
                         general_facts(cert_));
    fields_ = fact_list(*book, localisation::translate(details_page), field_header, value_header,
                        certificate_fields(cert_));
    chain_ = fact_list(*book, localisation::translate(chain_page), certificate_header,
                       status_header, chain_facts(cert_, now));

    auto* const export_button =
        new wxButton(this, wxID_ANY, wxString{localisation::translate(export_label)});
    // The handler captures this; the button is a child of the dialog, so it cannot outlive it.
    export_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { export_to_file(); });
    auto* const buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(export_button, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    // Only OK is offered, and it ends the modal loop; the viewer changes nothing to cancel.
    buttons->Add(CreateStdDialogButtonSizer(wxOK), 0);

    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(book, 1, wxEXPAND | wxALL, 8);
    layout->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    // The best size becomes the minimum, so shrinking the dialog cannot hide the lists' columns or
    // the buttons.
    SetMinSize(GetBestSize());
}

void certificate_viewer_dialog::export_to_file() {
    wxFileDialog chooser{
        this, wxString{localisation::translate(export_title)},  {},
        {},   wxString{localisation::translate(export_filter)}, wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
    // Cancelling the file chooser writes nothing.
    if (chooser.ShowModal() != wxID_OK)
        return;
    // Any index other than 1 means DER, matching the first entry of export_filter.
    auto const format =
        chooser.GetFilterIndex() == 1 ? pki::export_format::pem : pki::export_format::der;
    try {
        pki::export_certificate(cert_, chooser.GetPath().ToStdWstring(), format);
    } catch (detailed_runtime_error const& error) {
        wxMessageBox(wxString{error.message() + L": " + error.details()},
                     wxString{localisation::translate(export_title)}, wxOK | wxICON_ERROR, this);
    }
}

void show_certificate(wxWindow* parent, pki::certificate const& cert) {
    // A stack dialog: ShowModal returns once the user closes it, and the dialog is destroyed at
    // the end of this scope.
    certificate_viewer_dialog dialog{parent, cert};
    dialog.ShowModal();
}

} // namespace talvora::gui
