// The language a process translates into, and what it shows when that is English.

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "talvora/registry/settings_store.hpp"
#include "talvora/translation/catalogue_translator.hpp"
#include "talvora/translation/target_language.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

using testing::env_guard;

// Settings file text that sets LangCode to en_US under the product's key.
std::string const with_lang_code = "[Software\\halvenor\\Talvora]\nLangCode = string:\"en_US\"\n";

TEST(target_language, comes_from_the_settings_then_the_locale_then_is_slovak) {
    struct row {
        char const* rule;
        std::optional<std::string> settings; // the file's text; nothing: a folder in its place
        char const* lc_all;
        char const* lang;
        std::wstring language;
    };
    // Rows run in priority order: settings, then LC_ALL, then LANG. Encoding and modifier are cut,
    // so "fr_FR.UTF-8@euro" gives fr_FR; the C locale means en_US, and a locale with no language
    // part falls back to sk_SK.
    for (auto const& [rule, settings, lc_all, lang, language] : {
             row{"the setting wins", with_lang_code, "sk_SK.UTF-8", "", L"en_US"},
             row{"no setting: the locale", "", "de_DE.UTF-8", "", L"de_DE"},
             row{"no setting: LANG", "", "", "fr_FR.UTF-8@euro", L"fr_FR"},
             row{"no setting, the C locale", "", "C", "de_DE.UTF-8", L"en_US"},
             row{"no setting, a locale without a language", "", ".UTF-8", "", L"sk_SK"},
             row{"settings that cannot be read: the locale", std::nullopt, "", "it_IT.UTF-8",
                 L"it_IT"},
         }) {
        testing::temp_folder const folder;
        if (settings) {
            folder.write("settings", *settings);
        } else {
            // A folder where the file should be makes the settings unreadable, and the last row
            // expects the locale to be used instead.
            std::filesystem::create_directory(folder / "settings");
        }
        env_guard const all{"LC_ALL", lc_all};
        // LC_MESSAGES is unset so the host's value cannot change the result; each guard restores
        // its variable when the iteration ends.
        env_guard const messages{"LC_MESSAGES", std::nullopt};
        env_guard const language_variable{"LANG", lang};
        auto const store = std::make_shared<registry::settings_store>(folder / "settings");
        EXPECT_EQ(target_language(store), language) << rule;
    }
}

TEST(target_language, a_code_as_the_system_writes_it_names_the_same_catalogue) {
    struct row {
        std::wstring code;
        std::wstring normalised;
    };
    for (auto const& [code, normalised] : {
             row{L"sk-SK", L"sk_SK"},
             row{L"sk_SK", L"sk_SK"},
             row{L"sk", L"sk"},
             row{L"sr-Latn-RS", L"sr-Latn-RS"},
             row{L"abc-d", L"abc-d"},
         }) {
        // Only the form "xx-YY" changes, its hyphen becoming an underscore: "sk-SK" gives sk_SK,
        // while "sr-Latn-RS" and "abc-d" stay as written.
        EXPECT_EQ(normalised_language_code(code), normalised) << code;
    }
}

// LangCode "en_US" and no catalogue of that language: every text stays English, even with a
// Slovak catalogue beside it.
TEST(target_language, english_needs_no_catalogue) {
    testing::temp_folder const folder;
    folder.write("settings", with_lang_code);
    folder.write("sk_SK.tvaloc", "\"Hash files\"\n\"Hašovať súbory\"\n");
    catalogue_store catalogues{{folder.path()}};
    translator_registry registry{
        target_language(std::make_shared<registry::settings_store>(folder / "settings"))};
    registry.register_translator(1, std::wstring{catalogue_translator_id},
                                 catalogue_translator(catalogues));
    EXPECT_EQ(registry.translate(379, 0, L"Hash files"), L"Hash files");
    // Country names stay English too.
    EXPECT_EQ(registry.translate_text(242, L"Slovakia"), L"Slovakia");
}

} // namespace
} // namespace talvora::translation
