/*
 * Builds a five-page wxWizard over a signing_wizard_model and shows it on the main thread. The
 * constructor builds the pages in order through add_page, which chains each new page after the
 * previous one, so last_page_ ends on the summary page. The bound handlers of the controls write
 * straight into the model, which alone holds the choices. Moving forward off the certificate page
 * is vetoed while the model reports a certificate problem, and arriving on the last page refreshes
 * the summary from the model. run returns the model's choices on Finish and nothing on Cancel.
 */
#include "talvora/gui/signing_wizard_dialog.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/dialog_layout.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/registry/settings.hpp"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;
using localisation::uncatalogued;

constexpr catalogue_message title{uncatalogued, L"Sign a file"};
constexpr catalogue_message file_explanation{
    uncatalogued, L"This wizard signs a file: it writes a code signature beside it, which "
                  L"proves who signed the file and that it has not changed since."};
constexpr catalogue_message file_caption{uncatalogued, L"File: "};
constexpr catalogue_message signature_file_caption{uncatalogued, L"Signature file: "};
constexpr catalogue_message certificate_explanation{
    uncatalogued, L"Choose the certificate to sign with. It must have the code-signing usage."};
constexpr catalogue_message change_certificate_label{uncatalogued, L"&Select certificate..."};
constexpr catalogue_message certificate_purpose{uncatalogued, L"Signing files"};
constexpr catalogue_message digest_explanation{
    uncatalogued, L"Choose the digest of the signature. SHA-256 suits every current verifier; "
                  L"SHA-1 only old ones."};
constexpr catalogue_message sha256_label{uncatalogued, L"SHA-&256"};
constexpr catalogue_message sha1_label{uncatalogued, L"SHA-&1"};
constexpr catalogue_message timestamp_explanation{
    uncatalogued, L"A timestamp from a timestamp authority proves when the file was signed, so "
                  L"the signature stays valid after the certificate expires."};
constexpr catalogue_message timestamp_label{uncatalogued, L"&Timestamp the signature"};
constexpr catalogue_message authority_caption{uncatalogued, L"Timestamp authority: "};
constexpr catalogue_message no_authority{uncatalogued, L"No timestamp authority is configured."};
constexpr catalogue_message summary_explanation{
    uncatalogued, L"The file is signed with these choices when you press Finish."};

constexpr catalogue_message unknown_error{uncatalogued, L"Unknown error"};

// Pixels between stacked controls on every page, and below each page's explanation.
constexpr int gap = 8;

// Three lines for the certificate page: display name, issuer name, thumbprint.
std::wstring certificate_description(pki::certificate const& cert) {
    return cert.name(pki::name_kind::display) + L"\n" + cert.name(pki::name_kind::issuer) + L"\n" +
           cert.thumbprint();
}

// Each summary pair becomes one line, caption followed directly by value; an empty summary gives
// an empty string.
std::wstring summary_text(signing_wizard_model const& model) {
    std::wstring text;
    for (auto const& [caption, value] : model.summary()) {
        text += caption + value + L"\n";
    }
    return text;
}

} // namespace

signing_wizard_dialog::signing_wizard_dialog(wxWindow* parent, signing_wizard_model model)
    : wxWizard{parent, wxID_ANY, wxString{translate(title)}}, model_{std::move(model)} {
    // Build order is page order, because add_page chains each page after the one built before it.
    build_file_page();
    build_certificate_page();
    build_digest_page();
    build_timestamp_page();
    build_summary_page();
    // Only the first page goes into the page-area sizer; wxWizard takes into account the pages
    // chained from it when it sizes the page area.
    GetPageAreaSizer()->Add(file_page_);
    // PAGE_CHANGING can be vetoed, which guards the certificate page; PAGE_CHANGED comes after the
    // move and refreshes the summary.
    Bind(wxEVT_WIZARD_PAGE_CHANGING, &signing_wizard_dialog::on_page_changing, this);
    Bind(wxEVT_WIZARD_PAGE_CHANGED, &signing_wizard_dialog::on_page_changed, this);
}

wxWizardPageSimple* signing_wizard_dialog::add_page(std::wstring const& explanation,
                                                    wxSizer* content) {
    // The page is a child of the wizard, which owns it from here on.
    auto* const page = new wxWizardPageSimple(this);
    // Callers pass an empty content sizer and fill it after this returns, because its controls
    // need the returned page as their parent.
    content->SetContainingWindow(page);
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    auto* const text = new wxStaticText(page, wxID_ANY, wxString{explanation});
    // Wrapping at 400 DIPs keeps a long explanation from widening the wizard.
    text->Wrap(FromDIP(400));
    layout->Add(text, 0, wxEXPAND | wxBOTTOM, gap);
    // Proportion 1 gives the content whatever height the explanation leaves.
    layout->Add(content, 1, wxEXPAND);
    page->SetSizer(layout);
    // The first page has nothing before it; each later page becomes the Next of the previous page,
    // which becomes its Back.
    if (last_page_ != nullptr) {
        wxWizardPageSimple::Chain(last_page_, page);
    }
    // After construction this is the summary page, which on_page_changed depends on.
    last_page_ = page;
    return page;
}

void signing_wizard_dialog::build_file_page() {
    auto* const content = new wxBoxSizer(wxVERTICAL);
    // The page has to exist before the facts, which are built on it.
    file_page_ = add_page(translate(file_explanation), content);
    field_grid facts{*file_page_};
    facts.add_fact(translate(file_caption), model_.file().wstring());
    facts.add_fact(translate(signature_file_caption), model_.signature_file().wstring());
    content->Add(facts.sizer(), 0, wxEXPAND);
}

void signing_wizard_dialog::build_certificate_page() {
    auto* const content = new wxBoxSizer(wxVERTICAL);
    certificate_page_ = add_page(translate(certificate_explanation), content);
    // Both texts start empty; show_certificate fills them at the end of this function, and again
    // after each pick and each vetoed Next.
    certificate_text_ = new wxStaticText(certificate_page_, wxID_ANY, wxString{});
    certificate_problem_ = new wxStaticText(certificate_page_, wxID_ANY, wxString{});
    certificate_problem_->SetForegroundColour(*wxRED);
    change_certificate_ =
        new wxButton(certificate_page_, wxID_ANY, wxString{translate(change_certificate_label)});
    // Calls the member pick_certificate, not the free gui::pick_certificate of the same name.
    change_certificate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { pick_certificate(); });
    content->Add(certificate_text_, 0, wxEXPAND | wxBOTTOM, gap);
    content->Add(change_certificate_, 0, wxBOTTOM, gap);
    content->Add(certificate_problem_, 0, wxEXPAND);
    // Runs last because it needs the page and both texts created.
    show_certificate();
}

void signing_wizard_dialog::build_digest_page() {
    auto* const content = new wxBoxSizer(wxVERTICAL);
    auto* const page = add_page(translate(digest_explanation), content);
    // wxRB_GROUP starts a group, so the two buttons exclude each other.
    sha256_ = new wxRadioButton(page, wxID_ANY, wxString{translate(sha256_label)},
                                wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    sha1_ = new wxRadioButton(page, wxID_ANY, wxString{translate(sha1_label)});
    // The initial check follows the model, which starts on SHA-256.
    sha256_->SetValue(model_.digest() == pki::signature_digest::sha256);
    sha1_->SetValue(model_.digest() == pki::signature_digest::sha1);
    // Only the button that becomes selected sends wxEVT_RADIOBUTTON, so each handler sets its own
    // digest.
    sha256_->Bind(wxEVT_RADIOBUTTON,
                  [this](wxCommandEvent&) { model_.set_digest(pki::signature_digest::sha256); });
    sha1_->Bind(wxEVT_RADIOBUTTON,
                [this](wxCommandEvent&) { model_.set_digest(pki::signature_digest::sha1); });
    content->Add(sha256_, 0, wxBOTTOM, gap);
    content->Add(sha1_);
}

void signing_wizard_dialog::build_timestamp_page() {
    auto* const content = new wxBoxSizer(wxVERTICAL);
    auto* const page = add_page(translate(timestamp_explanation), content);
    timestamp_ = new wxCheckBox(page, wxID_ANY, wxString{translate(timestamp_label)});
    timestamp_->SetValue(model_.timestamp());
    // Disabled without an authority; model_.timestamp() also ignores the stored flag then, so the
    // box can never turn timestamping on.
    timestamp_->Enable(model_.can_timestamp());
    timestamp_->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent& event) { model_.set_timestamp(event.IsChecked()); });
    content->Add(timestamp_, 0, wxBOTTOM, gap);
    field_grid facts{*page};
    // Shows the configured authority, or a notice when the URL is empty.
    facts.add_fact(translate(authority_caption),
                   model_.can_timestamp() ? model_.tsa_url() : translate(no_authority));
    content->Add(facts.sizer(), 0, wxEXPAND);
}

void signing_wizard_dialog::build_summary_page() {
    auto* const content = new wxBoxSizer(wxVERTICAL);
    auto* const page = add_page(translate(summary_explanation), content);
    // Left empty here; on_page_changed fills it on arrival, since the choices can still change on
    // earlier pages.
    summary_ = new wxStaticText(page, wxID_ANY, wxString{});
    content->Add(summary_, 1, wxEXPAND);
}

void signing_wizard_dialog::show_certificate() {
    certificate_text_->SetLabelText(certificate_description(model_.certificate()));
    certificate_problem_->SetLabelText(model_.certificate_problem());
    // The texts change length, and the problem text may go from empty to several lines, so the
    // page is laid out again.
    certificate_page_->Layout();
}

void signing_wizard_dialog::pick_certificate() {
    // Errors other than cancellation leave the lambda and go to guarded_call together with a
    // fallback message and the wizard's title.
    guarded_call(
        [this] {
            try {
                // The dialog opens on the "My" store, starting on the thumbprint of the model's
                // current certificate.
                auto picked =
                    gui::pick_certificate(this, pki::cert_store::open_system(L"My"),
                                          {.purpose = translate(certificate_purpose),
                                           .preselected = model_.certificate().thumbprint()},
                                          false);
                // The model is updated before the texts are refreshed; if the pick throws, the
                // model keeps its old certificate.
                model_.set_certificate(std::move(picked.certificate));
                show_certificate();
            } catch (winapi_error const& error) {
                // Cancelling the pick dialog arrives as this error code and is swallowed, leaving
                // the model unchanged; any other code is rethrown.
                if (error.code() != error_code::cancelled) {
                    throw;
                }
            }
        },
        translate(unknown_error), translate(title));
}

void signing_wizard_dialog::on_page_changing(wxWizardEvent& event) {
    // GetDirection() is true for Next, so Back always works even with a bad certificate.
    if (event.GetPage() == certificate_page_ && event.GetDirection() &&
        !model_.certificate_problem().empty()) {
        // The texts are refreshed before the veto so the user sees the current reason for staying
        // on the page.
        show_certificate();
        event.Veto();
    }
}

void signing_wizard_dialog::on_page_changed(wxWizardEvent& event) {
    // last_page_ is the summary page, so every arrival there rebuilds the text from the current
    // choices.
    if (event.GetPage() == last_page_) {
        // EscapeMnemonics doubles each '&' so paths containing it show literally instead of as
        // accelerators.
        summary_->SetLabelText(wxControl::EscapeMnemonics(summary_text(model_)));
        last_page_->Layout();
    }
}

std::optional<pki::code_signing_choices> signing_wizard_dialog::run() {
    // RunWizard returns false on Cancel.
    if (!RunWizard(file_page_)) {
        return std::nullopt;
    }
    // The veto keeps the user from reaching Finish with a problem certificate, and choices checks
    // the certificate again, raising if it still has a problem.
    return model_.choices();
}

std::optional<pki::code_signing_choices>
ask_signing_choices(pki::signing_wizard_request const& request) {
    // The dialog is built, shown and run inside on_main_thread, and run's result is passed back to
    // the caller.
    return on_main_thread([&request] {
        registry::sorvane_settings const settings;
        auto const my = pki::cert_store::open_system(L"My");
        // The client certificate is looked up in "My" by the hash from the settings; when no
        // certificate is found, the signer offered in the request is used instead.
        auto client = my.find(settings.preselected_auth_cert_hash());
        // The application's top window parents the wizard.
        signing_wizard_dialog wizard{
            wxTheApp->GetTopWindow(),
            signing_wizard_model{request, settings.tsa_url(),
                                 client ? client : std::optional{request.preselected}}};
        return wizard.run();
    });
}

} // namespace talvora::gui
