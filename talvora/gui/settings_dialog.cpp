/*
 * Builds the settings property sheet from three page structs that are read once from the settings
 * in the constructor, plus a Verification page that is empty here. Each panel method creates its
 * controls on a new page, fills them from its page struct and keeps pointers to them; the wx
 * parent windows own the controls. On OK, apply() copies the control values back into the page
 * structs and applies the General, Digital signing and Timestamping pages in that order. apply()
 * also records whether the language change needs a restart. Cancel skips apply(), so nothing is
 * written.
 */
#include "talvora/gui/settings_dialog.hpp"

#include "talvora/gui/certificate_preselection.hpp"
#include "talvora/gui/editable_locale_code.hpp"
#include "talvora/gui/settings_page_layout.hpp"
#include "talvora/localisation/translate.hpp"

#include <algorithm>
#include <variant>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message settings_title{{.sorvane = 281}, L"Settings"};
constexpr catalogue_message general_title{{.sorvane = 266}, L"General"};
constexpr catalogue_message language_code_caption{{.sorvane = 267}, L"Language code "};
constexpr catalogue_message allow_multiple_label{
    {.sorvane = 268}, L"Allow multiple instances running simultaneously"};
constexpr catalogue_message close_query_label{
    {.sorvane = 269}, L"Show close confirmation dialog when closing application"};
constexpr catalogue_message signing_title{{.sorvane = 272}, L"Digital signing"};
constexpr catalogue_message signer_plugins_label{{.sorvane = 273}, L"Use signer plugins"};
constexpr catalogue_message sign_metadata_caption{{.sorvane = 274}, L"Add metadata to signatures"};
constexpr catalogue_message never_add_metadata{{.sorvane = 176}, L"Never add metadata"};
constexpr catalogue_message ask_for_metadata{{.sorvane = 177}, L"Ask during signing"};
constexpr catalogue_message always_add_metadata{{.sorvane = 178}, L"Always add metadata"};
constexpr catalogue_message timestamping_title{{.sorvane = 278}, L"Timestamping"};
constexpr catalogue_message timestamping_label{{.sorvane = 275}, L"Timestamp the signatures"};
constexpr catalogue_message tsa_url_caption{{.sorvane = 279}, L"TSA URL: "};
constexpr catalogue_message verification_title{{.sorvane = 280}, L"Verification"};
// Each preselection pair carries its own button IDs and catalogue texts, so the signer and
// authentication rows stay apart.
constexpr certificate_preselection_texts signer_preselection{
    .preselect_id = 6091,
    .preselect_label = {{.sorvane = 270}, L"Pre-select signer certificate"},
    .clear_id = 6092,
    .clear_label = {{.sorvane = 271}, L"Clear pre-selected certificate"},
    .unknown_error = {{.sorvane = 282}, L"Unknown error"},
    .selection_error = {{.sorvane = 283}, L"Error selecting certificate"}};
constexpr certificate_preselection_texts authentication_preselection{
    .preselect_id = 6183,
    .preselect_label = {{.sorvane = 276}, L"Pre-select certificate for authentication"},
    .clear_id = 6184,
    .clear_label = {{.sorvane = 277}, L"Clear pre-selected certificate"},
    .unknown_error = {{.sorvane = 284}, L"Unknown error"},
    .selection_error = {{.sorvane = 285}, L"Error selecting certificate"}};

// The metadata choice's entries, in the order of the setting's values.
constexpr registry::metadata_decision metadata_decisions[]{registry::metadata_decision::never,
                                                           registry::metadata_decision::ask,
                                                           registry::metadata_decision::always};

} // namespace

// settings_ and languages_ are declared before the page structs, so they are initialised before
// the reads that use them.
settings_dialog::settings_dialog(wxWindow* parent, registry::sorvane_settings settings,
                                 translation::translator_registry& languages)
    : settings_{std::move(settings)}, languages_{languages},
      general_{general_page::read(settings_, languages_)}, signing_{signing_page::read(settings_)},
      timestamping_page_{timestamping_page::read(settings_)} {
    // The property sheet is default-constructed and then created here, before the buttons and book
    // exist.
    Create(parent, wxID_ANY, translate(settings_title), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialog");
    CreateButtons(wxOK | wxCANCEL);
    auto* const book = GetBookCtrl();
    book->AddPage(general_panel(), translate(general_title));
    book->AddPage(signing_panel(), translate(signing_title));
    book->AddPage(timestamping_panel(), translate(timestamping_title));
    // The Verification tab is an empty panel with no controls.
    book->AddPage(settings_page(book), translate(verification_title));
    // Sizes the dialog only after all four pages are added.
    LayoutDialog();

    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            // apply() runs before Skip, so the settings are written before the default handler
            // ends the modal loop with wxID_OK.
            apply();
            event.Skip(); // the dialog closes as usual
        },
        wxID_OK);
}

wxWindow* settings_dialog::general_panel() {
    auto* const panel = settings_page(GetBookCtrl());
    // Starts from the language code read by general_page::read, which is the registry's current
    // target language.
    lang_code_ = new editable_locale_code(panel, general_.lang_code, languages_);
    allow_multiple_ = new wxCheckBox(panel, wxID_ANY, translate(allow_multiple_label));
    close_query_ = new wxCheckBox(panel, wxID_ANY, translate(close_query_label));
    allow_multiple_->SetValue(general_.allow_multiple_instances);
    close_query_->SetValue(general_.do_app_close_query);
    // The row shows the whole locale control, but the caption names its inner code field for
    // screen readers.
    fill_page(panel, stacked({captioned(panel, language_code_caption, &lang_code_->code_field(),
                                        lang_code_),
                              allow_multiple_, close_query_}));
    return panel;
}

wxWindow* settings_dialog::signing_panel() {
    auto* const panel = settings_page(GetBookCtrl());
    signer_plugins_ = new wxCheckBox(panel, wxID_ANY, translate(signer_plugins_label));
    signer_plugins_->SetValue(signing_.use_signer_plugins);
    sign_metadata_ = new wxChoice(panel, wxID_ANY);
    // The entries must be appended in the order of metadata_decisions, because a selection index
    // maps straight into that array.
    for (auto const* entry : {&never_add_metadata, &ask_for_metadata, &always_add_metadata})
        sign_metadata_->Append(translate(*entry));
    // Turns the stored decision into its position in metadata_decisions, for example ask becomes
    // 1.
    sign_metadata_->SetSelection(static_cast<int>(
        std::ranges::find(metadata_decisions, signing_.sign_metadata) - metadata_decisions));
    // Adds the preselect and clear buttons for the signer certificate. The clear button is kept
    // for clear_signer_button().
    auto const signer =
        add_certificate_preselection(panel, signing_.signer, settings_, signer_preselection);
    clear_signer_ = signer.clear;
    fill_page(panel,
              stacked({signer_plugins_, captioned(panel, sign_metadata_caption, sign_metadata_),
                       signer.preselect, signer.clear}));
    return panel;
}

wxWindow* settings_dialog::timestamping_panel() {
    auto* const panel = settings_page(GetBookCtrl());
    timestamping_ = new wxCheckBox(panel, wxID_ANY, translate(timestamping_label));
    timestamping_->SetValue(timestamping_page_.timestamping_enabled);
    tsa_url_ = new wxTextCtrl(panel, wxID_ANY, timestamping_page_.tsa_url);
    // The URL field starts enabled only when timestamping is on.
    tsa_url_->Enable(timestamping_page_.timestamping_enabled);
    auto const authentication = add_certificate_preselection(
        panel, timestamping_page_.authentication, settings_, authentication_preselection);
    clear_authentication_ = authentication.clear;

    timestamping_->Bind(wxEVT_CHECKBOX,
                        [this](wxCommandEvent&) { tsa_url_->Enable(timestamping_->GetValue()); });
    fill_page(panel, stacked({timestamping_, captioned(panel, tsa_url_caption, tsa_url_),
                              authentication.preselect, authentication.clear}));
    return panel;
}

void settings_dialog::apply() {
    general_.lang_code = lang_code_->code();
    general_.allow_multiple_instances = allow_multiple_->GetValue();
    general_.do_app_close_query = close_query_->GetValue();
    signing_.use_signer_plugins = signer_plugins_->GetValue();
    signing_.sign_metadata =
        metadata_decisions[static_cast<std::size_t>(std::max(0, sign_metadata_->GetSelection()))];
    timestamping_page_.timestamping_enabled = timestamping_->GetValue();
    timestamping_page_.tsa_url = tsa_url_->GetValue().ToStdWstring();

    // Only the General page can ask for a restart; the other two pages always just write their
    // values.
    restart_needed_ = general_.apply(settings_, languages_);
    signing_.apply(settings_);
    timestamping_page_.apply(settings_);
}

bool run_settings_dialog(wxWindow* frame) {
    // Starts from a default settings object and the process-wide language registry.
    settings_dialog dialog{frame, registry::sorvane_settings{}};
    // A restart is reported only when OK was pressed and the language actually changed.
    return dialog.ShowModal() == wxID_OK && dialog.restart_needed();
}

} // namespace talvora::gui
