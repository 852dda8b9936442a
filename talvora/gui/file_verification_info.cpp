/*
 * Builds a property-sheet dialog over one file's verification results and routes what the user
 * does on its pages. The constructor moves the results into results_ and adds a General page. It
 * also adds three verification_result_page pages whose view callbacks find the selected row in
 * results_ through at(), and all three share one action callback. act turns an action on a row
 * into a metadata view, a certificate view, a certificate import or, through show_page, a jump to
 * the linked result on another page.
 */
#include "talvora/gui/file_verification_info.hpp"

#include "talvora/error/guard.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/metadata_read_only_dialog.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/cert_store.hpp"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message details_caption{{.sorvane = 293}, L"Details: "};
constexpr catalogue_message message_caption{{.sorvane = 294}, L"Message: "};
constexpr catalogue_message properties_label{{.sorvane = 296}, L"Properties"};
constexpr catalogue_message general_title{{.sorvane = 297}, L"General"};
constexpr catalogue_message hash_count_caption{{.sorvane = 298}, L"Hash count: "};
constexpr catalogue_message signature_count_caption{{.sorvane = 299}, L"Signature count: "};
constexpr catalogue_message timestamp_count_caption{{.sorvane = 300}, L"Timestamp count: "};
constexpr catalogue_message hashes_title{{.sorvane = 309}, L"Hashes"};
constexpr catalogue_message hash_status_caption{{.sorvane = 310}, L"Hash status: "};
constexpr catalogue_message hash_metadata_title{{.sorvane = 311}, L"Hash metadata"};
constexpr catalogue_message signatures_title{{.sorvane = 336}, L"Signatures"};
constexpr catalogue_message signature_status_caption{{.sorvane = 337}, L"Signature status: "};
constexpr catalogue_message signature_metadata_title{{.sorvane = 338}, L"Signature metadata"};
constexpr catalogue_message timestamps_title{{.sorvane = 349}, L"Timestamps"};
constexpr catalogue_message timestamp_status_caption{{.sorvane = 350}, L"Timestamp status: "};
constexpr catalogue_message viewing_unknown_error{{.sorvane = 351}, L"Unknown error"};
constexpr catalogue_message install_tsa_unknown_error{{.sorvane = 352}, L"Unknown error"};
constexpr catalogue_message message_title{localisation::uncatalogued, L"Message"};

// Edge of the square file icon on the General page's properties button, in pixels.
constexpr int icon_size = 128;

wxPanel* page_panel(wxWindow* book) {
    return new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, L"panel");
}

// The result at a page's selected row, or null when nothing is selected or the index is past the
// list; index 2 of a two-element list gives nullptr.
template <typename Result>
Result const* at(std::vector<std::shared_ptr<Result>> const& list,
                 std::optional<std::size_t> index) {
    return index && *index < list.size() ? list[*index].get() : nullptr;
}

} // namespace

file_verification_info::file_verification_info(wxWindow* parent, std::filesystem::path const& file,
                                               pki::file_verification_results results,
                                               wxBitmap const& icon,
                                               certificate_viewer view_certificate,
                                               pki::time_point now)
    : results_{std::move(results)}, view_certificate_{std::move(view_certificate)} {
    // The base is default-constructed and created here, titled with the full path. CreateButtons
    // and GetBookCtrl need the created window, so they follow.
    Create(parent, wxID_ANY, wxString{file.wstring()}, wxDefaultPosition, wxSize{400, 500},
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialog");
    CreateButtons(wxOK);
    auto* const book = GetBookCtrl();
    // All three pages share this callback, and each reports the action and its selected row to
    // act.
    auto act = [this](result_action action, std::size_t selected) { this->act(action, selected); };
    book->AddPage(general_panel(file, icon), translate(general_title));
    auto const hashes_name = translate(hashes_title);
    // The view lambdas read results_ through `this` at each selection, not a copy taken now.
    hashes_ = new verification_result_page(
        book, hashes_name, translate(hash_status_caption), hash_entries(results_),
        [this](auto selected) { return hash_view(at(results_.hashes, selected)); }, act);
    book->AddPage(hashes_, hashes_name);
    auto const signatures_name = translate(signatures_title);
    signatures_ = new verification_result_page(
        book, signatures_name, translate(signature_status_caption), signature_entries(results_),
        [this, now](auto selected) {
            return signature_view(at(results_.signatures, selected), now);
        },
        act);
    book->AddPage(signatures_, signatures_name);
    auto const timestamps_name = translate(timestamps_title);
    timestamps_ = new verification_result_page(
        book, timestamps_name, translate(timestamp_status_caption), timestamp_entries(results_),
        [this](auto selected) { return timestamp_view(at(results_.timestamps, selected)); }, act);
    book->AddPage(timestamps_, timestamps_name);
    LayoutDialog();
    auto size = GetSize();
    // The size after layout is only grown, to at least 400×500: a laid-out 380×620 becomes
    // 400×620.
    size.IncTo(wxSize{400, 500});
    SetSize(size);
}

// Builds the General page from caption/value rows out of general_facts. Below them sits the
// properties button beside a read-only field holding the file's path.
wxWindow* file_verification_info::general_panel(std::filesystem::path const& file,
                                                wxBitmap const& icon) {
    auto* const panel = page_panel(GetBookCtrl());
    auto const facts = general_facts(results_);
    // The two columns are filled row by row, so each add call makes one caption/value line, in
    // call order.
    auto* const lines = new wxFlexGridSizer(2, wxSize{8, 6});
    auto add = [panel, lines](catalogue_message const& caption, std::wstring const& value) {
        lines->Add(new wxStaticText(panel, wxID_ANY, translate(caption)));
        lines->Add(new wxStaticText(panel, wxID_ANY, wxString{value}));
    };
    add(message_caption, facts.message);
    add(details_caption, facts.details);
    add(hash_count_caption, std::to_wstring(facts.hash_count));
    add(signature_count_caption, std::to_wstring(facts.signature_count));
    add(timestamp_count_caption, std::to_wstring(facts.timestamp_count));

    auto* const properties = new wxButton(panel, wxID_ANY, translate(properties_label));
    // An icon that is not IsOk leaves the button with its text only.
    if (icon.IsOk()) {
        properties->SetBitmap(icon);
        properties->SetBitmapPosition(wxTOP);
    }
    // The desktop's nearest to a file's properties: its folder in the file manager.
    properties->Bind(wxEVT_BUTTON, [folder = file.parent_path()](wxCommandEvent&) {
        // The folder is captured by value when the button is bound, since the handler runs after
        // this function has returned.
        wxLaunchDefaultApplication(wxString{folder.wstring()});
    });
    auto* const path = new wxTextCtrl(panel, wxID_ANY, wxString{file.wstring()}, wxDefaultPosition,
                                      wxDefaultSize, wxTE_READONLY | wxTE_MULTILINE);
    // Screen readers get the file's name rather than the whole path shown in the field.
    set_accessible_name(*path, file.filename().wstring());
    // Room for a long path over three lines. The field's own best height (two lines) is less
    // than GTK's least height for its scroll bar, which complains when shown in it.
    path->SetInitialSize(wxSize{-1, path->GetSizeFromTextSize(0, 3 * path->GetCharHeight()).y});
    auto* const file_row = new wxBoxSizer(wxHORIZONTAL);
    file_row->Add(properties, 0, wxRIGHT, 8);
    file_row->Add(path, 1, wxEXPAND);

    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(lines, 0, wxEXPAND | wxBOTTOM, 12);
    layout->Add(file_row, 1, wxEXPAND);
    auto* const frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(layout, 1, wxEXPAND | wxALL, 12);
    panel->SetSizer(frame);
    return panel;
}

// Does nothing when no row was found. Otherwise it switches the book to `page` and selects the row
// there.
void file_verification_info::show_page(verification_result_page& page,
                                       std::optional<std::size_t> result) {
    if (!result)
        return;
    GetBookCtrl()->SetSelection(static_cast<std::size_t>(GetBookCtrl()->FindPage(&page)));
    page.select(*result);
}

// All three lists are read at the selected index, and each case uses the one its action is about.
void file_verification_info::act(result_action action, std::size_t selected) {
    auto const* const hash = at(results_.hashes, selected);
    auto const* const signature = at(results_.signatures, selected);
    auto const* const timestamp = at(results_.timestamps, selected);
    auto const message = translate(message_title);
    switch (action) {
    case result_action::show_metadata:
        guarded_call([&] { show_metadata(this, hash->metadata, translate(hash_metadata_title)); },
                     translate(viewing_unknown_error), message);
        return;
    case result_action::show_signature_metadata:
        guarded_call(
            [&] { show_metadata(this, signature->metadata, translate(signature_metadata_title)); },
            translate(viewing_unknown_error), message);
        return;
    case result_action::show_signer_certificate:
        guarded_call([&] { view_certificate_(this, *signature->signer); },
                     translate(viewing_unknown_error), message);
        return;
    case result_action::show_signature_timestamp:
        // The signature holds its timestamp weakly. The locked pointer's position in
        // results_.timestamps gives the row to select on the Timestamps page.
        show_page(*timestamps_, position_of(results_.timestamps, signature->timestamp.lock()));
        return;
    case result_action::show_tsa_certificates:
        guarded_call([&] { view_certificate_(this, *timestamp->tsa_certificate); },
                     translate(viewing_unknown_error), message);
        return;
    case result_action::install_tsa_certificate:
        guarded_call(
            [&] {
                // Imports the timestamp authority's certificate into the system store opened under
                // the name "Trust".
                pki::import(pki::cert_store::open_system(L"Trust"), *timestamp->tsa_certificate);
            },
            translate(install_tsa_unknown_error), message);
        return;
    case result_action::show_timestamped_signature:
        // The reverse link goes from a timestamp to the signature it refers to, on the Signatures
        // page.
        show_page(*signatures_, position_of(results_.signatures, timestamp->signature.lock()));
        return;
    }
}

// Gives the dialog a 128-pixel icon from a cache local to this call. Passing `results` to the
// by-value parameter copies them.
void show_verification_info(wxWindow* parent, std::filesystem::path const& file,
                            pki::file_verification_results const& results,
                            certificate_viewer const& view_certificate) {
    file_icon_cache icons{wxSize{icon_size, icon_size}};
    file_verification_info dialog{parent, file, results, icons.icon_for(file), view_certificate};
    // ShowModal returns only once the dialog is closed, so the stack-allocated dialog and cache
    // outlive its use.
    dialog.ShowModal();
}

} // namespace talvora::gui
