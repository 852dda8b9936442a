// The dialogs in Slovak, whose texts run longer than the English ones: every caption, button
// and check box gets at least the room its text needs.
#include "gui/gui_fixture.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/about_box.hpp"
#include "talvora/gui/certificate_import_dialog.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/gui/file_verification_info.hpp"
#include "talvora/gui/locale_select_dialog.hpp"
#include "talvora/gui/metadata_dialog.hpp"
#include "talvora/gui/settings_dialog.hpp"
#include "talvora/translation/catalogue_translator.hpp"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/collpane.h>
#include <wx/dcclient.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

// Whether the window lies within the client area of each window that holds it: a text
// beyond its panel's edge is cut off.
bool within_its_parents(wxWindow& window) {
    // Both the child and each ancestor's client area are taken in screen coordinates, so one
    // comparison works at every nesting depth without adding up offsets parent by parent.
    auto const rect = window.GetScreenRect();
    for (auto* parent = window.GetParent(); parent != nullptr; parent = parent->GetParent()) {
        // The client rectangle starts at the parent's client origin mapped to the screen, so title
        // bars and borders are excluded from the room a child may use.
        wxRect const client{parent->ClientToScreen(wxPoint{0, 0}), parent->GetClientSize()};
        // Contains needs the whole rectangle inside, so a child that overhangs by a single pixel
        // counts as cut off.
        if (!client.Contains(rect))
            return false;
        // Stopping at the first top-level window makes the dialog's own client area the outermost
        // bound; a dialog's owner, if it has one, is never measured.
        if (parent->IsTopLevel())
            break;
    }
    // A window without a parent skips the loop and counts as fitting.
    return true;
}

// Whether a text is narrower than its label in its own font (a size computed before the
// font changed).
bool narrower_than_its_text(wxWindow& text) {
    // A client DC on the text itself; setting its font makes the measurement use the control's
    // current font instead of the DC's default one.
    wxClientDC dc{&text};
    dc.SetFont(text.GetFont());
    // GetMultiLineTextExtent measures the widest line of a label that holds line breaks. Only the
    // width is compared.
    return text.GetSize().x < dc.GetMultiLineTextExtent(text.GetLabel()).x;
}

// The controls among `window`'s shown descendants whose text is cut off.
void collect_cut_off(wxWindow& window, std::vector<std::wstring>& cut_off) {
    // Depth first over every descendant, so controls on nested panels and pages are reached.
    for (auto* const child : window.GetChildren()) {
        // Skipping here also skips the hidden child's whole subtree, because the recursion below
        // is never reached; unselected book pages are left out in this way, which is why
        // cut_off_texts selects each page in turn.
        if (!child->IsShown())
            continue;
        // Only these three kinds of control are judged, but every other shown child is still
        // descended into.
        bool const labelled = dynamic_cast<wxStaticText*>(child) ||
                              dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child);
        auto const size = child->GetSize();
        auto const best = child->GetBestSize();
        // A control fails if it is smaller than its best size in either direction, if it pokes out
        // of any ancestor's client area, or, for static texts only, if it is narrower than its
        // label measured in its font.
        if (labelled && (size.x < best.x || size.y < best.y || !within_its_parents(*child) ||
                         (dynamic_cast<wxStaticText*>(child) && narrower_than_its_text(*child))))
            cut_off.push_back(child->GetLabel().ToStdWstring());
        collect_cut_off(*child, cut_off);
    }
}

// Only direct children are searched; the first collapsible pane found wins, and nullptr means
// there is none.
wxCollapsiblePane* find_pane(wxWindow& window) {
    for (auto* const child : window.GetChildren())
        if (auto* const pane = dynamic_cast<wxCollapsiblePane*>(child))
            return pane;
    return nullptr;
}

// Same search as find_pane, for the first direct child that is a book control.
wxBookCtrlBase* book_in(wxWindow& window) {
    for (auto* const child : window.GetChildren())
        if (auto* const book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
    return nullptr;
}

// Shows the dialog and looks at every page of its book, if it has one.
std::vector<std::wstring> cut_off_texts(wxDialog& dialog, wxBookCtrlBase* book = nullptr) {
    // The dialog is measured only after it is shown, so the sizes are the ones it has after
    // layout.
    testing::show_and_wait(dialog);
    std::vector<std::wstring> cut_off;
    // Without a book the loop runs once. With a book of three pages it runs three times, and
    // controls outside the book are checked on every pass, so a cut-off text outside the book is
    // reported once per page.
    for (std::size_t page = 0; page < (book ? book->GetPageCount() : 1); ++page) {
        if (book != nullptr) {
            book->SetSelection(page);
            // Waits until the selected page is really on screen, or collect_cut_off would skip it
            // as hidden.
            testing::process_events_until(
                [book, page] { return book->GetPage(page)->IsShownOnScreen(); });
        }
        collect_cut_off(dialog, cut_off);
    }
    // Hiding the dialog lets the next dialog in the test be measured on its own; the dialog object
    // itself is destroyed with its scope.
    dialog.Hide();
    return cut_off;
}

// A fixture that makes the catalogue program sorvane, loads the catalogues from the source tree
// and sets up a translator registry for sk_SK, with stores kept in a temporary folder.
class slovak_layout_test : public ::testing::Test {
protected:
    slovak_layout_test() {
        // The catalogue translator is registered with the store of catalogues from the source
        // tree, so the Slovak texts come from those files.
        languages.register_translator(translation::catalogue_translator_reliability,
                                      std::wstring{translation::catalogue_translator_id},
                                      translation::catalogue_translator(catalogues));
    }
    // Puts back whichever catalogue program was set before, so later tests run under the same
    // process-wide setting.
    ~slovak_layout_test() override { localisation::set_catalogue_program(previous_program); }

    // Members are initialised in declaration order, so the program is set before the catalogues
    // and the registry are built.
    std::optional<localisation::catalogue_program> const previous_program =
        localisation::set_catalogue_program(localisation::catalogue_program::sorvane);
    translation::catalogue_store catalogues{
        {std::filesystem::path{TALVORA_SOURCE_DIR} / "resources" / "catalogues"}};
    translation::translator_registry languages{L"sk_SK"};
    testing::temp_folder folder;
    // TALVORA_STORE_DIR points into the temporary folder for as long as the fixture lives; the
    // folder is declared first, so it exists before the guard and is removed after it.
    testing::env_guard stores{"TALVORA_STORE_DIR", (folder / "stores").string()};
};

TEST_F(slovak_layout_test, every_text_of_the_dialogs_has_its_room) {
    registry::sorvane_settings const settings{
        std::make_shared<registry::settings_store>(folder / "settings")};
    settings_dialog settings_window{nullptr, settings, languages};
    // Checking the title first shows the translation is in effect; an English dialog would
    // otherwise pass the layout check trivially.
    EXPECT_EQ(settings_window.GetTitle(), L"Nastavenia"); // Slovak indeed
    EXPECT_EQ(cut_off_texts(settings_window, settings_window.GetBookCtrl()),
              std::vector<std::wstring>{});

    pki::file_verification_results results;
    // One default result of each kind gives the information dialog an entry on each of its pages.
    results.signatures = {std::make_shared<pki::signature_verification_result>()};
    results.timestamps = {std::make_shared<pki::timestamp_verification_result>()};
    results.hashes = {std::make_shared<pki::msgdigest_verification_result>()};
    file_verification_info information{nullptr, "/home/user/zmluva.odt", results, wxNullBitmap,
                                       [](wxWindow*, pki::certificate const&) {}};
    EXPECT_EQ(cut_off_texts(information, information.GetBookCtrl()), std::vector<std::wstring>{});

    metadata_dialog metadata{nullptr};
    EXPECT_EQ(cut_off_texts(metadata), std::vector<std::wstring>{});

    locale_select_dialog choice{nullptr, L"Jazyk", translation::language_choices(languages),
                                L"sk_SK"};
    EXPECT_EQ(cut_off_texts(choice), std::vector<std::wstring>{});

    // A long name full of diacritics and a long organisation widen the fields that the viewer lays
    // out.
    certificate_viewer_dialog viewer{
        nullptr, testing::make_certificate({.common_name = "Ľudmila Šťastná-Vášáryová",
                                            .organization = "Mestský úrad Banská Štiavnica",
                                            .email_attribute = "ludmila.stastna@banska.example"})
                     .cert};
    // The viewer's book is looked up among its direct children with book_in.
    EXPECT_EQ(cut_off_texts(viewer, book_in(viewer)), std::vector<std::wstring>{});

    certificate_import_dialog import{nullptr, "/home/pouzivatel/Stiahnuté/certifikát.p12"};
    EXPECT_EQ(cut_off_texts(import), std::vector<std::wstring>{});

    certificate_pick_dialog pick{nullptr,
                                 pki::cert_store::open_system(L"My"),
                                 settings,
                                 {.purpose = L"Overenie klienta HTTPS"}};
    EXPECT_EQ(cut_off_texts(pick), std::vector<std::wstring>{});

    wxGenericAboutDialog about{about_info(localisation::catalogue_program::sorvane, L"0.4.000"),
                               nullptr};
    // The ASSERT stops the test before the click if the about dialog has no collapsible pane.
    auto* const licence = find_pane(about);
    ASSERT_NE(licence, nullptr);
    testing::show_and_wait(about);
    // The licence's address, as the user opens it.
    testing::click_at(licence->GetScreenRect().GetPosition() + wxPoint{6, 6});
    // The pane must really be open before measuring, because its contents are hidden while it is
    // collapsed and would be skipped.
    ASSERT_TRUE(testing::process_events_until([licence] { return licence->IsExpanded(); }));
    EXPECT_EQ(cut_off_texts(about), std::vector<std::wstring>{});
}

} // namespace
} // namespace talvora::gui
