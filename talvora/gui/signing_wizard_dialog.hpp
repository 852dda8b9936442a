#pragma once

#include "talvora/gui/signing_wizard_model.hpp"

#include <optional>

#include <wx/wizard.h>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

namespace talvora::gui {

// The signing wizard's pages: the file, the certificate (changeable through the certificate
// pick dialog), the digest, a timestamp or not, and a summary before Finish. The choices
// live in the model; a certificate without the code-signing usage keeps the user on its page.
class signing_wizard_dialog : public wxWizard {
public:
    signing_wizard_dialog(wxWindow* parent, signing_wizard_model model);

    // Runs the wizard from its first page: the choices on Finish, none on Cancel.
    std::optional<pki::code_signing_choices> run();

    signing_wizard_model const& model() const noexcept { return model_; }
    wxWizardPageSimple& first_page() const noexcept { return *file_page_; }
    wxButton& change_certificate() const noexcept { return *change_certificate_; }
    wxRadioButton& sha1() const noexcept { return *sha1_; }
    wxCheckBox& timestamp() const noexcept { return *timestamp_; }
    wxStaticText& summary() const noexcept { return *summary_; }

    // Lets the user pick another certificate of "My", starting on the current one.
    void pick_certificate();

private:
    wxWizardPageSimple* add_page(std::wstring const& explanation, wxSizer* content);
    void build_file_page();
    void build_certificate_page();
    void build_digest_page();
    void build_timestamp_page();
    void build_summary_page();
    void show_certificate();
    void on_page_changing(wxWizardEvent& event);
    void on_page_changed(wxWizardEvent& event);

    signing_wizard_model model_;
    wxWizardPageSimple* file_page_ = nullptr;
    wxWizardPageSimple* certificate_page_ = nullptr;
    wxWizardPageSimple* last_page_ = nullptr;
    wxStaticText* certificate_text_ = nullptr;
    wxStaticText* certificate_problem_ = nullptr;
    wxButton* change_certificate_ = nullptr;
    wxRadioButton* sha256_ = nullptr;
    wxRadioButton* sha1_ = nullptr;
    wxCheckBox* timestamp_ = nullptr;
    wxStaticText* summary_ = nullptr;
};

// The signing wizard of the windowed programs (pki::set_signing_wizard): the wizard above
// for the request, with the signer program's authority (TsaUrl) and client certificate
// (PreSelectedAuthCertHash, else the signer), shown on the main thread whichever thread asks.
std::optional<pki::code_signing_choices>
ask_signing_choices(pki::signing_wizard_request const& request);

} // namespace talvora::gui
