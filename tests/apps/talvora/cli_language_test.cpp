// The tool shows the core's messages in the user's language, from the catalogue files
// beside it and in TALVORA_DIR; its own texts stay English.

#include "apps/talvora/cli_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;

using cli_language = cli_test;

// Each case runs `hash` on a missing file, which exits 3 with the core's "Error opening file" text
// in whichever language the settings, locale or TALVORA_DIR catalogue selects.
TEST_F(cli_language, shows_the_core_messages_in_the_language_of_the_settings_or_locale) {
    temp_folder const extra;
    // The catalogue gives the quoted English text on one line and its German text on the next;
    // only the last row reaches it, through TALVORA_DIR.
    extra.write("de_DE.tvaloc", "\"Error opening file\"\n\"Fehler beim Öffnen der Datei\"\n");
    struct row {
        std::optional<std::string> lang_code;
        std::map<std::string, std::string> environment;
        std::string error;
    };
    for (auto const& [lang_code, environment, error] : {
             row{"sk_SK", {}, "Chyba pri otváraní súboru"},
             row{"sk-SK", {}, "Chyba pri otváraní súboru"},
             row{"en_US", {{"LC_ALL", "sk_SK.UTF-8"}}, "Error opening file"},
             // Without the setting the locale decides; the C locale keeps the English texts
             // and a locale without a language is Slovak.
             row{std::nullopt, {{"LC_ALL", "sk_SK.UTF-8"}}, "Chyba pri otváraní súboru"},
             row{std::nullopt, {{"LC_ALL", "C"}}, "Error opening file"},
             row{std::nullopt, {{"LC_ALL", ".UTF-8"}}, "Chyba pri otváraní súboru"},
             row{std::nullopt, {}, "Error opening file"},
             row{"de_DE", {{"TALVORA_DIR", extra.path().string()}}, "Fehler beim Öffnen der Datei"},
         }) {
        // A failure names its row's LangCode, or "(no LangCode)" for rows that leave the setting
        // out.
        SCOPED_TRACE(lang_code.value_or("(no LangCode)"));
        // Every row starts without settings, so a row with no LangCode never sees the previous
        // row's; removing a file that is absent does not throw.
        std::filesystem::remove(settings_file());
        if (lang_code) {
            std::filesystem::create_directories(settings_file().parent_path());
            // Written directly because the LangCode line goes under a different section header
            // from the one write_settings() writes.
            std::ofstream{settings_file()} << "[Software\\halvenor\\Talvora]\nLangCode = string:\""
                                           << *lang_code << "\"\n";
        }
        auto const ran = run({"hash", "missing.txt"}, environment);
        EXPECT_EQ(ran.exit_code, 3) << ran;
        // Requiring ": " right after the translated text checks that it is followed by the rest of
        // the message.
        EXPECT_THAT(ran.err, HasSubstr("talvora: missing.txt: " + error + ": ")) << ran;
    }
}

TEST_F(cli_language, reports_in_slovak_with_the_tools_own_words_in_english) {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream{settings_file()}
        << "[Software\\halvenor\\Talvora]\nLangCode = string:\"sk_SK\"\n";
    write("a.txt", "content");
    ASSERT_EQ(run({"hash", "a.txt"}).exit_code, 0);
    auto const verified = run({"verify", "a.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    // The status text comes from the core and is in Slovak, while the label "Hash status" stays
    // the tool's own English.
    EXPECT_THAT(verified.out, HasSubstr("Hash status: Integrita súboru bola úspešne overená\n"));
}

} // namespace
} // namespace talvora::testing
