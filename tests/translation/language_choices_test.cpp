// How languages are named in a list, and which are offered.

#include "support/temp_folder.hpp"
#include "talvora/translation/catalogue_translator.hpp"
#include "talvora/translation/language_choices.hpp"
#include "talvora/translation/language_names.hpp"
#include "translation/table_translator.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

using testing::table_translator;

TEST(language_display_name, follows_the_form_of_the_code) {
    // Country names are looked up in group 242, here translated into Slovak.
    std::vector<std::wstring> asked;
    // The table knows only "Slovakia", so Austria and United States stay English below, and it
    // writes every question into asked for the check after the loop.
    table_translator countries{L"countries", {{L"Slovakia", L"Slovensko"}}, {}, &asked};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(1, L"countries", countries.entry());
    struct row {
        std::wstring code;
        std::optional<std::wstring> shown;
    };
    // Each row pairs a code with its expected display name, or with nothing where the code is not
    // offered. For sk_SK that is the native name, the English name, then Slovakia translated
    // through the table as "Slovensko".
    for (auto const& [code, shown] : {
             row{L"sk", L"slovenčina - Slovak"},
             row{L"sk_SK", L"slovenčina - Slovak (Slovensko)"},
             row{L"sk-SK", L"slovenčina - Slovak (Slovensko)"},
             row{L"de_AT", L"Deutsch - German (Austria)"},
             // The English name is not said twice.
             row{L"en_US", L"English (United States)"},
             // A country the table does not know keeps its code.
             row{L"sk_QQ", L"slovenčina - Slovak (QQ)"},
             // Codes of other forms, or of languages the table does not know, as they are.
             row{L"qq", L"qq"},
             row{L"qq_SK", L"qq_SK"},
             row{L"sk.SK", L"sk.SK"},
             row{L"slk", L"slk"},
             row{L"", L""},
             // A language without a native name is not offered.
             row{L"ae", std::nullopt},
             row{L"cu_RU", std::nullopt},
         }) {
        // Streaming the code names the failing row. After the loop, sk_SK and sk-SK both needed
        // Slovakia, yet asked holds it once, and sk_QQ asked nothing.
        EXPECT_EQ(language_display_name(code, registry), shown) << code;
    }
    // Each country name is asked for once, by its English name.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"countries: Slovakia", L"countries: Austria",
                                                L"countries: United States"}));
}

TEST(language_choices, lists_what_the_translators_offer_by_code) {
    testing::temp_folder const folder;
    // The subfolder must exist before write puts cs.tvaloc in it; cs is offered below although the
    // store is given only the top folder.
    std::filesystem::create_directory(folder / "more");
    folder.write("sk_SK.tvaloc", "");
    folder.write("more/cs.tvaloc", "");
    // ae.tvaloc is found but ae is left out as a language without a native name, while tlh-x,
    // which the tables do not know, is offered under its own code.
    folder.write("ae.tvaloc", "");
    folder.write("tlh-x.tvaloc", "");
    catalogue_store catalogues{{folder.path()}};
    // The plug-in also offers sk_SK, yet the list has one sk_SK entry; it has no translations, so
    // Slovakia stays English in that name.
    table_translator plugin{L"Deutsch für Österreich", {}, {L"de_AT", L"sk_SK"}};
    translator_registry registry{L"cs"};
    registry.register_translator(1, std::wstring{catalogue_translator_id},
                                 catalogue_translator(catalogues));
    registry.register_translator(2, L"plug-in", plugin.entry());

    // Choices come sorted by code, and en_US is there though no translator offers it.
    EXPECT_EQ(language_choices(registry), (std::vector<language_choice>{
                                              {L"cs", L"čeština - Czech"},
                                              {L"de_AT", L"Deutsch - German (Austria)"},
                                              {L"en_US", L"English (United States)"},
                                              {L"sk_SK", L"slovenčina - Slovak (Slovakia)"},
                                              {L"tlh-x", L"tlh-x"},
                                          }));
    // Listing the choices leaves the registry's target language as it was.
    EXPECT_EQ(registry.target_language(), L"cs");
}

TEST(language_choices, a_new_language_is_stored_for_the_next_start) {
    testing::temp_folder const folder;
    auto const store = std::make_shared<registry::settings_store>(folder / "settings");
    registry::product_settings const settings{store};
    translator_registry const registry{L"sk_SK"};

    // Choosing the language the registry already translates into returns false and writes nothing,
    // not even the settings file.
    EXPECT_FALSE(apply_language_choice(L"sk_SK", settings, registry));
    EXPECT_FALSE(std::filesystem::exists(folder / "settings"));
    // A different code returns true and is stored in the settings, while the running registry
    // keeps sk_SK until the next start.
    EXPECT_TRUE(apply_language_choice(L"de_AT", settings, registry));
    EXPECT_EQ(settings.lang_code(), L"de_AT");
    EXPECT_EQ(registry.target_language(), L"sk_SK");
}

// The lookups search the tables by code: they must be ordered, and the codes well formed.
TEST(language_names, tables_are_ordered_by_well_formed_codes) {
    // Accepts exactly two ASCII letters of the case is_case checks; the c < 128 test comes first,
    // so a wider letter the locale counts as alphabetic is still refused.
    auto const well_formed = [](std::wstring_view code, auto is_case) {
        return code.size() == 2 && std::ranges::all_of(code, [&](wchar_t c) {
                   return c < 128 && std::iswalpha(static_cast<wint_t>(c)) &&
                          is_case(static_cast<wint_t>(c));
               });
    };
    auto const languages = iso_639_1_languages();
    // adjacent_find with greater_equal finds the first element not smaller than its successor;
    // finding none proves the codes strictly ascending, which also rules out duplicates.
    EXPECT_TRUE(std::ranges::adjacent_find(languages, std::ranges::greater_equal{},
                                           &language_name::code) == languages.end());
    for (auto const& language : languages) {
        EXPECT_TRUE(well_formed(language.code, [](wint_t c) { return std::iswlower(c) != 0; }))
            << std::wstring{language.english};
        EXPECT_FALSE(language.english.empty()) << std::wstring{language.code};
        // Comparing addresses checks that the lookup returns the table's own entry, not a copy
        // with equal fields.
        EXPECT_EQ(find_language(language.code), &language);
    }
    auto const countries = iso_3166_1_countries();
    EXPECT_TRUE(std::ranges::adjacent_find(countries, std::ranges::greater_equal{},
                                           &country_name::code) == countries.end());
    for (auto const& country : countries) {
        EXPECT_TRUE(well_formed(country.code, [](wint_t c) { return std::iswupper(c) != 0; }))
            << std::wstring{country.english};
        EXPECT_FALSE(country.english.empty()) << std::wstring{country.code};
        EXPECT_EQ(find_country(country.code), &country);
    }
    // The counts pin the table sizes, so an entry added or dropped fails here too.
    EXPECT_EQ(languages.size(), 183u);
    EXPECT_EQ(countries.size(), 249u);
}

} // namespace
} // namespace talvora::translation
