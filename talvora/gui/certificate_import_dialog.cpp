/*
 * Builds the import dialog: a file picker, three secret fields for PKCS#12 files, a store choice
 * and an outcome line, laid out in a captioned grid above OK and Cancel. Changing the file enables
 * only the fields its kind needs. Pressing OK runs import_and_close instead of closing the dialog.
 * That method validates the input, imports through import_file, and ends the dialog only on
 * success; otherwise it leaves a message in the outcome line.
 */
#include "talvora/gui/certificate_import_dialog.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/certificate_import.hpp"
#include "talvora/gui/dialog_layout.hpp"
#include "talvora/gui/secret_field.hpp"
#include "talvora/localisation/translate.hpp"

#include <array>

#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message title{localisation::uncatalogued, L"Import certificates"};
constexpr localisation::catalogue_message explanation{
    localisation::uncatalogued,
    L"Choose a PKCS#12 file (.p12, .pfx), a file of certificates or a revocation list (.crl)."};
constexpr localisation::catalogue_message file_caption{localisation::uncatalogued, L"File: "};
constexpr localisation::catalogue_message password_caption{localisation::uncatalogued,
                                                           L"Password of the file: "};
constexpr localisation::catalogue_message passphrase_caption{
    localisation::uncatalogued, L"New passphrase for the private key: "};
constexpr localisation::catalogue_message confirmation_caption{localisation::uncatalogued,
                                                               L"Confirm the passphrase: "};
constexpr localisation::catalogue_message store_caption{localisation::uncatalogued,
                                                        L"Certificate store: "};
constexpr localisation::catalogue_message choose_file{localisation::uncatalogued,
                                                      L"Choose a file to import."};

constexpr int file_field_width = 420;

// The stores certificates may go to, as the core names them.
constexpr std::array<wchar_t const*, 4> store_names{L"My", L"CA", L"ROOT", L"Trust"};

// Choices are added in store_names order, so the choice's selection index is also an index into
// store_names.
wxArrayString store_choices() {
    wxArrayString choices;
    for (auto const* name : store_names)
        choices.Add(name);
    return choices;
}

} // namespace

certificate_import_dialog::certificate_import_dialog(wxWindow* parent,
                                                     std::filesystem::path const& file)
    : wxDialog{parent, wxID_ANY, wxString{localisation::translate(title)}} {
    // The picker starts at the given path, which may be empty. Only existing files can be picked,
    // and the text control lets a path be typed.
    file_ = new wxFilePickerCtrl(this, wxID_ANY, file.string(), wxFileSelectorPromptStr,
                                 wxFileSelectorDefaultWildcardStr, wxDefaultPosition, wxDefaultSize,
                                 wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    // Room for a path to be read in the field beside the button.
    file_->SetMinSize(wxSize{FromDIP(file_field_width), -1});
    // The typed path gets four times the width share of the browse button.
    file_->SetTextCtrlProportion(4);
    password_ = make_secret_field(this);
    passphrase_ = make_secret_field(this);
    confirmation_ = make_secret_field(this);
    store_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, store_choices());
    // The choice starts on the first store.
    store_->SetSelection(0);
    outcome_ = new wxStaticText(this, wxID_ANY, {});

    field_grid fields{*this};
    // Each field gets its caption, in spoken form, as its accessible name, and appears beside that
    // caption in the grid.
    auto const add = [&fields](localisation::catalogue_message const& caption, wxWindow& field) {
        auto const text = localisation::translate(caption);
        set_accessible_name(field, spoken_caption(text));
        fields.add_field(text, field);
    };
    add(file_caption, *file_);
    // The picker's text box is a window of its own, so it needs the caption as well. It is absent
    // when the picker has no text control.
    if (auto* const typed_path = file_->GetTextCtrl())
        set_accessible_name(*typed_path, spoken_caption(localisation::translate(file_caption)));
    add(password_caption, *password_);
    add(passphrase_caption, *passphrase_);
    add(confirmation_caption, *confirmation_);
    add(store_caption, *store_);
    auto* const content = new wxBoxSizer(wxVERTICAL);
    content->Add(fields.sizer(), 1, wxEXPAND);
    content->Add(outcome_, 0, wxEXPAND | wxTOP, 8);
    lay_out_with_buttons(*this, localisation::translate(explanation), content, wxOK | wxCANCEL);

    file_->Bind(wxEVT_FILEPICKER_CHANGED, [this](wxFileDirPickerEvent&) { enable_for_file(); });
    // This handler does not skip the event, so the dialog's default OK handling never closes it;
    // import_and_close decides whether to close.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { import_and_close(); }, wxID_OK);
    // Sets the enabled state for the initial path. An empty path counts as certificates, enabling
    // only the store.
    enable_for_file();
}

// Only what the chosen file needs can be typed.
void certificate_import_dialog::enable_for_file() {
    auto const kind = import_kind_of(file_->GetPath().ToStdString());
    for (auto* const field : {password_, passphrase_, confirmation_})
        field->Enable(kind == import_kind::pkcs12);
    store_->Enable(kind == import_kind::certificates);
}

void certificate_import_dialog::import_and_close() {
    std::filesystem::path const file = file_->GetPath().ToStdString();
    // With no file chosen, the message goes to the outcome line, Layout makes room for it, and the
    // dialog stays open.
    if (file.empty()) {
        outcome_->SetLabel(wxString{localisation::translate(choose_file)});
        Layout();
        return;
    }
    auto const kind = import_kind_of(file);
    utils::secret_buffer password;
    utils::secret_buffer passphrase;
    utils::secret_buffer confirmation;
    // Secrets are read only for PKCS#12, so the other kinds pass empty buffers.
    if (kind == import_kind::pkcs12) {
        take_secret(*password_, password);
        take_secret(*passphrase_, passphrase);
        take_secret(*confirmation_, confirmation);
        if (auto const problem = new_passphrase_problem(passphrase, confirmation)) {
            outcome_->SetLabel(wxString{*problem});
            Layout();
            return;
        }
    }
    try {
        imported_ = import_file(
            file, kind,
            store_names.at(static_cast<std::size_t>(std::max(store_->GetSelection(), 0))), password,
            passphrase);
        // EndModal runs only after import_file returns, so imported_ holds the names whenever the
        // caller sees wxID_OK.
        EndModal(wxID_OK);
    } catch (detailed_runtime_error const& error) {
        // EscapeMnemonics stops an ampersand in the message from being taken as a mnemonic marker.
        outcome_->SetLabel(wxControl::EscapeMnemonics(error.message() + L": " + error.details()));
        Layout();
    }
}

} // namespace talvora::gui
