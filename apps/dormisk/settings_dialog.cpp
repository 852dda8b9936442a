/*
 * Builds a three-page settings dialog on its own settings_ object: General, Digital signing and
 * Timestamping. The pages are made in the constructor, and each control is filled from settings_
 * there. Nothing is stored until OK, whose handler calls apply before letting the dialog close.
 * apply writes every field and sets restart_needed_ from the language choice; the two certificate
 * hashes are written only when their preselection reports a change. Cancel leaves apply uncalled.
 */
#include "settings_dialog.hpp"

#include "talvora/error/guard.hpp"
#include "talvora/gui/certificate_preselection.hpp"
#include "talvora/gui/editable_locale_code.hpp"
#include "talvora/gui/settings_page_layout.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/translation/language_choices.hpp"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message settings_title{{.dormisk = 198}, L"Settings"};
constexpr catalogue_message general_title{{.dormisk = 184}, L"General"};
constexpr catalogue_message language_code_caption{{.dormisk = 185}, L"Language code "};
constexpr catalogue_message close_query_label{
    {.dormisk = 186}, L"Show close confirmation dialog when closing application"};
constexpr catalogue_message signing_title{{.dormisk = 189}, L"Digital signing"};
constexpr catalogue_message location_caption{{.dormisk = 190}, L"Signing location: "};
constexpr catalogue_message reason_caption{{.dormisk = 191}, L"Signing reason: "};
constexpr catalogue_message contact_info_caption{{.dormisk = 192}, L"Signer contact info: "};
constexpr catalogue_message digest_caption{localisation::uncatalogued, L"Signature digest: "};
constexpr catalogue_message sha1_digest{localisation::uncatalogued, L"SHA-1"};
constexpr catalogue_message sha256_digest{localisation::uncatalogued, L"SHA-256"};
constexpr catalogue_message timestamping_title{{.dormisk = 196}, L"Timestamping"};
constexpr catalogue_message timestamping_label{{.dormisk = 193}, L"Timestamp the signatures"};
constexpr catalogue_message tsa_url_caption{{.dormisk = 197}, L"TSA URL: "};
constexpr gui::certificate_preselection_texts signer_preselection{
    .preselect_id = 6088,
    .preselect_label = {{.dormisk = 187}, L"Pre-select signer certificate"},
    .clear_id = 6089,
    .clear_label = {{.dormisk = 188}, L"Clear pre-selected certificate"},
    .unknown_error = {{.dormisk = 199}, L"Unknown error"},
    .selection_error = {{.dormisk = 200}, L"Error selecting certificate"}};
constexpr gui::certificate_preselection_texts authentication_preselection{
    .preselect_id = 6188,
    .preselect_label = {{.dormisk = 194}, L"Pre-select certificate for authentication"},
    .clear_id = 6189,
    .clear_label = {{.dormisk = 195}, L"Clear pre-selected certificate"},
    .unknown_error = {{.dormisk = 201}, L"Unknown error"},
    .selection_error = {{.dormisk = 202}, L"Error selecting certificate"}};
constexpr catalogue_message timestamping_unknown_error{{.dormisk = 203}, L"Unknown error"};
constexpr catalogue_message timestamping_option_error{{.dormisk = 204},
                                                      L"Error setting timestamping option"};

// The timestamping check box's id.
constexpr int timestamping_id = 6190;

// The digest choice's entries: SHA-1 first, then SHA-256.
constexpr int sha256_entry = 1;

// Every plain text field on the pages is made here with the toolkit's default size and style.
wxTextCtrl* text_field(wxWindow* panel, std::wstring const& value) {
    return new wxTextCtrl(panel, wxID_ANY, value);
}

} // namespace

// Both preselections start from the saved hashes and are not marked changed, so apply leaves the
// hashes alone unless the user picks or clears a certificate.
settings_dialog::settings_dialog(wxWindow* parent, registry::dormisk_settings settings,
                                 translation::translator_registry& languages)
    : settings_{std::move(settings)},
      languages_{languages}, signer_{settings_.preselected_cert_hash(), false},
      authentication_{settings_.preselected_auth_cert_hash(), false} {
    // Create builds the book control that GetBookCtrl returns below, so it has to run before any
    // page is added.
    Create(parent, wxID_ANY, translate(settings_title), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialog");
    CreateButtons(wxOK | wxCANCEL);
    auto* const book = GetBookCtrl();
    book->AddPage(general_panel(), translate(general_title));
    book->AddPage(signing_panel(), translate(signing_title));
    book->AddPage(timestamping_panel(), translate(timestamping_title));
    // LayoutDialog runs after all three pages exist, so the dialog's size accounts for every page.
    LayoutDialog();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            apply();
            // Skip lets the default OK handling end the modal loop with wxID_OK, which the
            // window's settings command checks.
            event.Skip(); // the dialog closes as usual
        },
        wxID_OK);
}

wxWindow* settings_dialog::general_panel() {
    auto* const panel = gui::settings_page(GetBookCtrl());
    // The language field starts from the translator registry's current target language, not from a
    // value in settings_.
    lang_code_ = new gui::editable_locale_code(panel, languages_.target_language(), languages_);
    close_query_ = new wxCheckBox(panel, wxID_ANY, translate(close_query_label));
    close_query_->SetValue(settings_.do_app_close_query());
    gui::fill_page(panel, gui::stacked({gui::captioned(panel, language_code_caption,
                                                       &lang_code_->code_field(), lang_code_),
                                        close_query_}));
    return panel;
}

wxWindow* settings_dialog::signing_panel() {
    auto* const panel = gui::settings_page(GetBookCtrl());
    location_ = text_field(panel, settings_.signing_location());
    reason_ = text_field(panel, settings_.signing_reason());
    contact_info_ = text_field(panel, settings_.signing_contact_info());
    digest_ = new wxChoice(panel, wxID_ANY);
    digest_->Append(translate(sha1_digest));
    digest_->Append(translate(sha256_digest));
    // A stored false selects entry 0, SHA-1.
    digest_->SetSelection(settings_.sha256_signatures() ? sha256_entry : 0);
    auto const signer =
        gui::add_certificate_preselection(panel, signer_, settings_, signer_preselection);
    clear_signer_ = signer.clear;
    gui::fill_page(panel, gui::stacked({gui::captioned(panel, location_caption, location_),
                                        gui::captioned(panel, reason_caption, reason_),
                                        gui::captioned(panel, contact_info_caption, contact_info_),
                                        gui::captioned(panel, digest_caption, digest_),
                                        signer.preselect, signer.clear}));
    return panel;
}

wxWindow* settings_dialog::timestamping_panel() {
    auto* const panel = gui::settings_page(GetBookCtrl());
    timestamping_ = new wxCheckBox(panel, timestamping_id, translate(timestamping_label));
    timestamping_->SetValue(settings_.timestamping_enabled());
    tsa_url_ = text_field(panel, settings_.tsa_url());
    // The URL field starts enabled only when timestamping is on; the handler below keeps it in
    // step with the box.
    tsa_url_->Enable(timestamping_->GetValue());
    auto const authentication = gui::add_certificate_preselection(panel, authentication_, settings_,
                                                                  authentication_preselection);
    clear_authentication_ = authentication.clear;

    // Each toggle of the box runs under guarded_call with the timestamping error texts.
    timestamping_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        guarded_call([this] { tsa_url_->Enable(timestamping_->GetValue()); },
                     translate(timestamping_unknown_error), translate(timestamping_option_error));
    });
    gui::fill_page(panel,
                   gui::stacked({gui::captioned(panel, tsa_url_caption, tsa_url_), timestamping_,
                                 authentication.preselect, authentication.clear}));
    return panel;
}

void settings_dialog::apply() {
    // The language is applied first; only its result decides whether a restart is needed.
    restart_needed_ = translation::apply_language_choice(lang_code_->code(), settings_, languages_);
    settings_.set_do_app_close_query(close_query_->GetValue());
    settings_.set_signing_location(location_->GetValue().ToStdWstring());
    settings_.set_signing_reason(reason_->GetValue().ToStdWstring());
    settings_.set_signing_contact_info(contact_info_->GetValue().ToStdWstring());
    // Any selection other than entry 1 stores false, so SHA-1 is stored.
    settings_.set_sha256_signatures(digest_->GetSelection() == sha256_entry);
    if (signer_.changed) {
        settings_.set_preselected_cert_hash(signer_.hash);
    }
    settings_.set_timestamping_enabled(timestamping_->GetValue());
    // The URL is stored even when timestamping is off, so it is still there when timestamping is
    // turned on again.
    settings_.set_tsa_url(tsa_url_->GetValue().ToStdWstring());
    // As with the signer's certificate, an untouched preselection keeps the saved hash.
    if (authentication_.changed) {
        settings_.set_preselected_auth_cert_hash(authentication_.hash);
    }
}

} // namespace talvora::dormisk
