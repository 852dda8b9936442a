// Translator plug-ins of a program: where their reliability puts them among the catalogue
// files, what they are asked, and what is let go in which order when the program ends.

#include "plugins/test_plugin_folder.hpp"
#include "talvora/plugins/program_translators.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <map>

#include <gmock/gmock.h>

namespace talvora::plugins {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

using translator_plugins = testing::plugin_folder_test;

TEST_F(translator_plugins, reliability_places_a_plugin_before_or_after_the_catalogue_files) {
    // The catalogue translates only "Hash files", so "Verify files" shows whether the plug-in is
    // consulted at all.
    folder_.write("plugins/sk_SK.tvaloc", "\"Hash files\"\n\"Hašovať súbory\"\n");
    struct row {
        char const* built;
        char const* file;
        std::wstring hash_files;   // translated by the catalogue too
        std::wstring verify_files; // translated by the plug-in only
    };
    // Each row has one translator alone with the catalogue. The early one wins even where the
    // catalogue has a translation; the late one gets only text the catalogue lacks.
    for (auto const& [built, file, hash_files, verify_files] : {
             row{TEST_PLUGIN_EARLY_TRANSLATOR, "early.tvaplgloc", L"early: Hash files",
                 L"early: Verify files"},
             row{TEST_PLUGIN_LATE_TRANSLATOR, "late.tvaplgloc", L"Hašovať súbory",
                 L"late: Verify files"},
         }) {
        SCOPED_TRACE(file);
        auto const installed = install(built, file);
        approve_by_publisher(installed);
        {
            translation::translator_registry registry{L"sk_SK"};
            program_translators const translators{{plugins_}, registry};
            EXPECT_EQ(registry.translate(379, 0, L"Hash files"), hash_files);
            EXPECT_EQ(registry.translate(380, 0, L"Verify files"), verify_files);
        }
        // Both the plug-in and its signature file go, so the next row finds only its own
        // translator.
        std::filesystem::remove(installed);
        std::filesystem::remove(installed.string() + ".tvasig");
    }
}

TEST_F(translator_plugins, only_approved_ones_are_made_once_and_let_go_after_their_registration) {
    approve_by_publisher(install(TEST_PLUGIN_EARLY_TRANSLATOR, "early.tvaplgloc"));
    // Left unapproved: the exact log below holds no line from it, so it was not even loaded, since
    // loading alone would have written "late loaded".
    install(TEST_PLUGIN_LATE_TRANSLATOR, "late.tvaplgloc"); // not approved
    std::wstring after_the_end;
    {
        translation::translator_registry registry{L"de_DE"};
        {
            program_translators const translators{{plugins_}, registry};
            EXPECT_EQ(registry.translate(379, 0, L"Hash files"), L"early: Hash files");
            std::map<std::wstring, std::wstring> languages;
            // A map sorts the codes, so the check does not depend on enumeration order. The
            // catalogue's en_US comes with an empty name.
            registry.enumerate_languages([&](std::wstring const& code, std::wstring const& name) {
                languages[code] = name;
            });
            EXPECT_THAT(languages,
                        ElementsAre(Pair(L"en_US", L""), Pair(L"x-early", L"Language of early")));
        }
        // translators is gone by now, so this text comes back untranslated and no further
        // translate line appears in the log.
        after_the_end = registry.translate(380, 0, L"Verify files");
    }
    EXPECT_EQ(after_the_end, L"Verify files");

    // %p output differs between platforms, so the expected lines are built from the values
    // actually logged.
    auto const context = context_of("early");
    auto const handle = handle_of("early");
    // Shows exactly one initialize and one create, a single translate from en_US to de_DE, then
    // destroy, cleanup and unloading in that order.
    EXPECT_THAT(log(), ElementsAre("early loaded", "early initialize -> " + context,
                                   "early create " + context + " -> " + handle,
                                   "early translate " + handle + " en_US de_DE Hash files",
                                   "early destroy " + context + " " + handle,
                                   "early cleanup " + context, "early unloaded"));
}

} // namespace
} // namespace talvora::plugins
