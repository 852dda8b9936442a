// The language field of the settings dialog driven as a user drives it: its button opens
// the language list, OK puts the chosen code into the field, Cancel leaves the field alone.
#include "gui/gui_fixture.hpp"
#include "gui/modal_watch.hpp"
#include "support/temp_folder.hpp"
#include "talvora/gui/editable_locale_code.hpp"
#include "talvora/gui/locale_select_dialog.hpp"
#include "talvora/gui/settings_dialog.hpp"
#include "translation/table_translator.hpp"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

void click(wxWindow& window) {
    ASSERT_TRUE(testing::process_events_until([&window] { return window.IsShownOnScreen(); }));
    testing::click_at(window.GetScreenRect().GetPosition() + wxPoint{6, 6});
}

class locale_select_dialog_test : public ::testing::Test {
protected:
    locale_select_dialog_test() {
        languages.register_translator(1, L"catalogues", offered.entry());
        settings.set_lang_code(L"sk-SK"); // as the system writes locale names
    }

    testing::temp_folder folder;
    registry::sorvane_settings settings{
        std::make_shared<registry::settings_store>(folder / "settings")};
    testing::table_translator offered{L"catalogues", {}, {L"de_DE", L"en_US", L"sk_SK"}};
    translation::translator_registry languages{L"sk-SK"};

    // Opens the settings dialog, presses the language field's button and lets `in_list`
    // act in the language list; then confirms the settings. Answers what the field showed
    // once the list was closed.
    std::wstring choose_in_settings(std::function<void(locale_select_dialog&)> in_list) {
        std::wstring field_after;
        testing::when_shown_modally<settings_dialog>([&](settings_dialog& dialog) {
            auto& field = dialog.language_field();
            EXPECT_EQ(field.code(), L"sk-SK"); // the language in use
            EXPECT_EQ(testing::accessible_name(field.code_field()), L"Language code");
            EXPECT_EQ(testing::accessible_name(field.choose_button()), L"Select language");
            testing::modal_watch<locale_select_dialog> const watch{in_list};
            click(field.choose_button());
            EXPECT_TRUE(testing::process_events_until([&watch] { return watch.acted(); }));
            EXPECT_TRUE(testing::process_events_until([] {
                return std::ranges::none_of(wxTopLevelWindows, [](wxWindow* window) {
                    return dynamic_cast<locale_select_dialog*>(window) != nullptr;
                });
            }));
            field_after = field.code();
            click(*dialog.FindWindow(wxID_OK));
        });
        settings_dialog dialog{nullptr, settings, languages};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        restart_needed = dialog.restart_needed();
        return field_after;
    }

    bool restart_needed = false;
};

// Selects the entry as the list's own selection event would.
void select(wxComboBox& list, int entry) {
    list.SetSelection(entry);
    wxCommandEvent selected{wxEVT_COMBOBOX, list.GetId()};
    selected.SetInt(entry);
    list.GetEventHandler()->ProcessEvent(selected);
}

TEST_F(locale_select_dialog_test, ok_puts_the_chosen_code_into_the_field_and_needs_a_restart) {
    auto const field = choose_in_settings([](locale_select_dialog& dialog) {
        auto& list = dialog.panel().language_list();
        EXPECT_EQ(dialog.GetName(), L"dialog");
        EXPECT_EQ(dialog.panel().GetName(), L"panel");
        EXPECT_EQ(list.GetName(), L"comboBox");
        EXPECT_EQ(testing::accessible_name(list), L"Select language");
        EXPECT_EQ(list.GetCount(), 3u);
        EXPECT_EQ(list.GetStringSelection(), L"slovenčina - Slovak (Slovakia)");
        auto const size = dialog.GetSize();
        EXPECT_GE(size.x, 400);
        EXPECT_GE(size.y, 100);
        auto const fits = dialog.GetBestSize(); // room for every text
        EXPECT_GE(size.x, fits.x);
        EXPECT_GE(size.y, fits.y);
        select(list, 0); // Deutsch
        click(*dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(field, L"de_DE");
    EXPECT_TRUE(restart_needed);
    EXPECT_EQ(settings.lang_code(), L"de_DE");
}

TEST_F(locale_select_dialog_test, cancel_leaves_the_field_and_the_language_as_they_were) {
    auto const field = choose_in_settings([](locale_select_dialog& dialog) {
        select(dialog.panel().language_list(), 1); // English
        click(*dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(field, L"sk-SK");
    EXPECT_FALSE(restart_needed);
    EXPECT_EQ(settings.lang_code(), L"sk-SK");
}

} // namespace
} // namespace talvora::gui
