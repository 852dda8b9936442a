/*
 * Builds sample instances of the program's dialogs and a widget frame, each behind a factory that
 * creates the window when called, filled with sample certificates, settings and a verification
 * result. sample_dialogs first adds the test hierarchy to the user's certificate stores and writes
 * settings to a file in the scratch folder, then returns named factories. Several factories
 * capture the test hierarchy by reference, and others capture the shared verification results.
 * sample_widgets returns one factory for a frame holding the icon, glass label and progress panels
 * above five painted item rows.
 */
#include "gui/sample_windows.hpp"

#include "support/test_pki.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/gui/about_box.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/aero_icon_panel.hpp"
#include "talvora/gui/aero_progress_panel.hpp"
#include "talvora/gui/certificate_import_dialog.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/gui/credentials_dialog.hpp"
#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/file_verification_info.hpp"
#include "talvora/gui/hash_match_dialog.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/item_row_painter.hpp"
#include "talvora/gui/locale_select_dialog.hpp"
#include "talvora/gui/metadata_dialog.hpp"
#include "talvora/gui/metadata_read_only_dialog.hpp"
#include "talvora/gui/multi_file_picker_dialog.hpp"
#include "talvora/gui/passphrase_dialog.hpp"
#include "talvora/gui/settings_dialog.hpp"
#include "talvora/gui/signing_wizard_dialog.hpp"
#include "talvora/pki/utils/verification_results.hpp"
#include "talvora/translation/language_choices.hpp"

#include <memory>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/sizer.h>

namespace talvora::testing {
namespace {

using namespace talvora::gui;

// A document's verification: its hash, a signature by the test signer and that signature's
// timestamp from the test authority, all checked and valid.
std::shared_ptr<pki::file_verification_results> verified_document() {
    // The signature and the timestamp point at each other, and the results list each of them once,
    // so a view can reach either one from the other.
    auto const& h = hierarchy();
    auto results = std::make_shared<pki::file_verification_results>();
    // Every part is marked as both checked and valid, so the views show a successful verification.
    results->checked = results->valid = true;
    auto hash = std::make_shared<pki::msgdigest_verification_result>();
    hash->checked = hash->valid = true;
    // The computed and obtained digests are the same bytes, which is what makes the hash a match.
    hash->computed = hash->obtained =
        octet_buffer{{0x3f, 0x78, 0x6e, 0x50, 0x1c, 0xa6, 0x27, 0x8b, 0x52, 0x0e,
                      0x91, 0xd4, 0x0c, 0x53, 0x8d, 0xc2, 0x7a, 0x6f, 0x99, 0x04}};
    auto signature = std::make_shared<pki::signature_verification_result>();
    signature->checked = signature->valid = signature->signature_present = true;
    signature->signer = h.signer.cert;
    // Two string properties are stored, then saved to bytes in the form the signature carries.
    data::metadata_document metadata;
    metadata.set_value(metadata.add_property(L"sig_place", L"Place of signing"), L"Bratislava",
                       L"string");
    metadata.set_value(metadata.add_property(L"sig_reason", L"Reason for signing"),
                       L"Approved for the board meeting", L"string");
    signature->metadata = metadata.save();
    auto timestamp = std::make_shared<pki::timestamp_verification_result>();
    timestamp->checked = timestamp->valid = true;
    timestamp->tsa_certificate = h.tsa.cert;
    // The display name comes from the authority's own certificate, so it agrees with the
    // certificate shown beside it.
    timestamp->tsa_name = h.tsa.cert.name(pki::name_kind::display);
    // Stamped with the current time, so the time shown changes from run to run.
    timestamp->time = pki::make_timestamp_time(now());
    timestamp->signature = signature;
    signature->timestamp = timestamp;
    results->hashes = {hash};
    results->signatures = {signature};
    results->timestamps = {timestamp};
    return results;
}

// The test hierarchy in the user's stores, so that chains and lists are complete.
void fill_stores() {
    // Root, intermediate and both signer certificates go into ROOT, CA and My, so chains can be
    // built and the pick dialog has entries to list.
    auto const& h = hierarchy();
    pki::cert_store::open_system(L"ROOT").add(h.root.cert);
    pki::cert_store::open_system(L"CA").add(h.intermediate.cert);
    auto const my = pki::cert_store::open_system(L"My");
    my.add(h.signer.cert);
    my.add(h.signer_no_email.cert);
}

// Adds a property of each kind to the metadata dialog, as its Add button does.
void add_every_property(metadata_dialog& dialog) {
    // Selects each kind in turn and sends the Add button's command event, so one property is added
    // for every kind the list holds.
    for (unsigned kind = 0; kind < dialog.kind_list().GetCount(); ++kind) {
        dialog.kind_list().SetSelection(static_cast<int>(kind));
        wxCommandEvent pressed{wxEVT_BUTTON, dialog.add_button().GetId()};
        dialog.add_button().GetEventHandler()->ProcessEvent(pressed);
    }
}

// Pairs a sample's name with the factory that creates its window.
sample_window dialog_sample(std::string name, std::function<wxTopLevelWindow*()> make) {
    return {std::move(name), std::move(make)};
}

// The rows of the item list around its current row (the third of five).
class sample_rows : public wxWindow {
public:
    // The minimum height is the sum of the painter's heights for all five rows, with row 2
    // current, so the sizer gives every row room.
    explicit sample_rows(wxWindow* parent)
        : wxWindow{parent, wxID_ANY}, painter_{*this, images_, icons_}, verified_{
                                                                            verified_document()} {
        // The paint background style lets the buffered DC draw the whole area without the system
        // erasing it first.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        int height = 0;
        for (std::size_t row = 0; row < files_.size(); ++row)
            height += painter_.row_height(row, current_);
        SetMinSize(wxSize{FromDIP(520), height});
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
    }

private:
    // Lays out the rows top to bottom using the same heights as the minimum size. nearness tells
    // the painter how far each row is from the current one.
    void paint() {
        wxAutoBufferedPaintDC dc{this};
        dc.SetBackground(wxBrush{GetBackgroundColour()});
        dc.Clear();
        int top = 0;
        for (std::size_t row = 0; row < files_.size(); ++row) {
            int const height = painter_.row_height(row, current_);
            // Rows 0, 2 and 4 carry the verified results and rows 1 and 3 carry none, so both
            // looks appear.
            item_row const item{files_[row], row % 2 == 0 ? verified_.get() : nullptr};
            painter_.paint(dc, wxRect{0, top, GetClientSize().x, height}, item,
                           nearness(row, current_), row == current_);
            top += height;
        }
    }

    // Images are loaded from the program folder set at build time.
    image_store images_{{TALVORA_PROGRAM_FOLDER}};
    file_icon_cache icons_{wxSize{32, 32}};
    item_row_painter painter_;
    std::shared_ptr<pki::file_verification_results> verified_;
    std::vector<std::filesystem::path> files_{
        "/home/anna/Contracts/lease-2024.pdf", "/home/anna/Contracts/annex-a.odt",
        "/home/anna/Contracts/board-minutes.docx", "/home/anna/Contracts/budget.xlsx",
        "/home/anna/Contracts/photo-site.jpg"};
    std::size_t current_ = 2;
};

} // namespace

// The settings file gets a timestamping URL and the signer preselected before any factory exists.
// The settings dialog gets a copy of these settings, and the pick dialog opens its own settings on
// the same file.
std::vector<sample_window> sample_dialogs(std::filesystem::path const& scratch) {
    fill_stores();
    auto const& h = hierarchy();
    auto const settings_file = scratch / "settings";
    registry::sorvane_settings const settings{
        std::make_shared<registry::settings_store>(settings_file)};
    settings.set_tsa_url(L"https://tsa.example.org/rfc3161");
    settings.set_preselected_cert_hash(h.signer.cert.thumbprint());
    // One verification result is shared by the metadata and verification samples, each of which
    // captures the pointer.
    auto const results = verified_document();
    return {
        dialog_sample("about_box",
                      [] {
                          return new wxGenericAboutDialog(
                              about_info(localisation::catalogue_program::sorvane, L"0.4.000"),
                              nullptr);
                      }),
        dialog_sample("settings_dialog",
                      [settings] { return new settings_dialog(nullptr, settings); }),
        dialog_sample("certificate_pick_dialog",
                      [settings_file, &h] {
                          // The preselection is also passed in directly as the signer's
                          // thumbprint, with a purpose text for the dialog to show.
                          return new certificate_pick_dialog(
                              nullptr, pki::cert_store::open_system(L"My"),
                              registry::product_settings{
                                  std::make_shared<registry::settings_store>(settings_file)},
                              {.purpose = L"HTTPS client authentication",
                               .preselected = h.signer.cert.thumbprint()});
                      }),
        dialog_sample("certificate_viewer_dialog",
                      [&h] { return new certificate_viewer_dialog(nullptr, h.signer.cert); }),
        dialog_sample("certificate_import_dialog",
                      [] { return new certificate_import_dialog(nullptr); }),
        dialog_sample("passphrase_dialog",
                      [&h] {
                          return new passphrase_dialog(nullptr,
                                                       {h.signer.cert.name(pki::name_kind::display),
                                                        h.signer.cert.thumbprint()});
                      }),
        dialog_sample("credentials_dialog",
                      [] {
                          data::http::credentials_request request;
                          request.challenge = {L"tsa.example.org", L"Timestamping service",
                                               data::http::auth_scheme::basic};
                          return new credentials_dialog(nullptr, request);
                      }),
        dialog_sample("hash_match_dialog",
                      [] {
                          return new hash_match_dialog(
                              nullptr, L"Hashes",
                              {L"/home/anna/Contracts/lease-2024.pdf",
                               L"/home/anna/Contracts/annex-a.odt"},
                              {L"3f786e501ca6278b520e91d40c538dc27a6f9904",
                               L"9a0364b9e99bb480dd25e1f0284c8555e1bd1a87"});
                      }),
        dialog_sample("merge_file_picker",
                      [] {
                          // The callback ignores merges, and two paths are listed so the sample
                          // list is not empty.
                          auto* const dialog = new multi_file_picker_dialog::base_dialog(
                              nullptr, [](auto const&) {});
                          dialog->file_list().append(
                              {"/media/usb/lease-2024.pdf.talvora", "/tmp/lease-2024.pdf.talvora"});
                          return dialog;
                      }),
        dialog_sample("metadata_dialog",
                      [] {
                          auto* const dialog = new metadata_dialog(nullptr);
                          // The dialog is filled through the Add button's own handler, so the
                          // sample shows one editor for each kind.
                          add_every_property(*dialog);
                          return dialog;
                      }),
        dialog_sample("metadata_read_only_dialog",
                      [results] {
                          return new metadata_read_only_dialog(nullptr, L"Signature metadata",
                                                               results->signatures[0]->metadata);
                      }),
        dialog_sample("metadata_xml_dialog",
                      [results] {
                          return new metadata_xml_dialog(nullptr, results->signatures[0]->metadata);
                      }),
        dialog_sample("file_verification_info",
                      [results] {
                          return new file_verification_info(nullptr,
                                                            "/home/anna/Contracts/lease-2024.pdf",
                                                            *results, wxNullBitmap);
                      }),
        dialog_sample("signing_wizard_dialog",
                      [&h] {
                          auto* const wizard = new signing_wizard_dialog(
                              nullptr, signing_wizard_model{
                                           {"/home/anna/Tools/stamp.tvaplgsig", h.signer.cert},
                                           L"https://tsa.example.org/rfc3161",
                                           std::nullopt});
                          // Shows the first page before returning, so the wizard opens on it.
                          wizard->ShowPage(&wizard->first_page());
                          return wizard;
                      }),
        dialog_sample("locale_select_dialog",
                      [] {
                          // Offers the languages registered in the process's translator registry,
                          // with en_US as the current code.
                          return new locale_select_dialog(
                              nullptr, L"Select language",
                              translation::language_choices(
                                  translation::translator_registry::process()),
                              L"en_US");
                      }),
    };
}

sample_window sample_widgets() {
    return {"widgets", [] {
                auto* const frame = new wxFrame(nullptr, wxID_ANY, L"Widgets");
                auto* const panel = new wxPanel(frame);
                image_store const images{{TALVORA_PROGRAM_FOLDER}};
                auto* const logo =
                    new aero_icon_panel(panel, wxDefaultPosition, wxSize{80, 80}, L"Talvora");
                logo->set_bitmap(images.get(L"talvora"));
                auto* const label = new aero_glass_label(panel, wxDefaultPosition, wxSize{360, 40});
                label->set_text(1, L"Signing and timestamping files");
                auto* const spinner = new aero_progress_panel(panel, 96, images.get(L"signstamp"),
                                                              L"Signing and timestamping files");
                auto* const top = new wxBoxSizer(wxHORIZONTAL);
                top->Add(logo, 0, wxALL, 8);
                top->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 8);
                top->Add(spinner, 0, wxALL, 8);
                auto* const layout = new wxBoxSizer(wxVERTICAL);
                layout->Add(top, 0, wxEXPAND);
                // The rows take the remaining height, and the frame's client size is then set to
                // the panel's best size, which includes the rows' minimum size.
                layout->Add(new sample_rows(panel), 1, wxEXPAND | wxALL, 8);
                panel->SetSizer(layout);
                frame->SetClientSize(panel->GetBestSize());
                return frame;
            }};
}

} // namespace talvora::testing
