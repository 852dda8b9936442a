/*
 * Builds the about information for one of the two programs from catalogue messages, the version
 * text and the web addresses. It then shows the toolkit's generic about box. Before opening a box
 * it searches the top-level windows for one already open, so at most one box is shown at a time.
 */
#include "talvora/gui/about_box.hpp"

#include "talvora/version.hpp"

#include <wx/generic/aboutdlgg.h>
#include <wx/toplevel.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::catalogue_program;
using localisation::translate;

constexpr catalogue_message signer_and_timestamper{{.sorvane = 365},
                                                   L"Talvora Signer and Timestamper"};
constexpr catalogue_message pdf_signer{{.dormisk = 209}, L"Talvora PDF file signer"};
constexpr catalogue_message signs_and_timestamps{
    {.sorvane = 185}, L"This application can be used to digitally sign and timestamp files."};
constexpr catalogue_message signs_pdf_files{
    localisation::uncatalogued, L"This application can be used to digitally sign PDF files."};
constexpr catalogue_message licence_notice{
    {.sorvane = 186},
    L"This program comes with NO WARRANTY; its licence says how it may be used and shared."};
constexpr catalogue_message licence_available_at{{.sorvane = 187}, L"License available at: "};

// What the about box says a program is.
struct program_texts {
    // References to the constexpr messages above, which live for the whole program, so a copy of
    // this struct never dangles.
    catalogue_message const& name;
    catalogue_message const& purpose;
};

// Chooses the name and purpose messages for each program. A value outside the enumerators falls
// through the switch and gets the first program's texts.
program_texts texts_of(catalogue_program program) {
    switch (program) {
    case catalogue_program::sorvane:
        return {signer_and_timestamper, signs_and_timestamps};
    case catalogue_program::dormisk:
        return {pdf_signer, signs_pdf_files};
    }
    return {signer_and_timestamper, signs_and_timestamps};
}

// The about box that is open, if any.
wxGenericAboutDialog* open_about_box() {
    // Searches the toolkit's list of top-level windows for a generic about dialog. A box that is
    // being deleted is skipped, so closing a box and asking for a new one at once opens a new box
    // instead of raising the one that is going away.
    for (auto* const window : wxTopLevelWindows)
        if (auto* const box = dynamic_cast<wxGenericAboutDialog*>(window);
            box && !box->IsBeingDeleted())
            return box;
    return nullptr;
}

} // namespace

wxAboutDialogInfo about_info(catalogue_program program, std::wstring const& version) {
    auto const texts = texts_of(program);
    wxAboutDialogInfo info;
    info.SetName(translate(texts.name));
    info.SetVersion(version);
    // A blank line separates what the program is for from the licence notice.
    info.SetDescription(translate(texts.purpose) + L"\n\n" + translate(licence_notice));
    // Only the link text of the licence is set here; its address comes from web::licence.
    info.SetLicence(translate(licence_available_at) + web::licence);
    info.SetWebSite(web::home_page);
    return info;
}

// The toolkit's own about dialog, not the desktop's: a window of the toolkit like every other
// dialog of the programs, whose texts and links assistive technologies and tests reach.
void show_about_box(wxWindow* parent, catalogue_program program, std::wstring const& version) {
    // When a box is already open it is brought to the front and no second box is built.
    if (auto* const open = open_about_box()) {
        open->Raise();
        return;
    }
    wxGenericAboutBox(about_info(program, version), parent);
}

} // namespace talvora::gui
