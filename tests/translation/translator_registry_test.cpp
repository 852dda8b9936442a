// The registry: the order in which translators are asked, the caches that make a text
// translated once per run, its place behind localisation::translate, and lookups from many
// threads while translators come and go.

#include "support/numbered_catalogue.hpp"
#include "support/temp_folder.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/translation/catalogue_translator.hpp"
#include "talvora/translation/translator_registry.hpp"
#include "translation/table_translator.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

using testing::table_translator;

// While it lives, the process is the signer-and-timestamper.
class running_program {
public:
    running_program()
        : previous_{localisation::set_catalogue_program(localisation::catalogue_program::sorvane)} {
    }
    running_program(running_program const&) = delete;
    running_program& operator=(running_program const&) = delete;
    ~running_program() { localisation::set_catalogue_program(previous_); }

private:
    std::optional<localisation::catalogue_program> previous_;
};

constexpr localisation::catalogue_message hash_files{{.sorvane = 379}, L"Hash files"};

TEST(translator_registry, asks_by_ascending_reliability_then_identifier) {
    std::vector<std::wstring> journal;
    table_translator b{L"B", {}, {}, &journal};
    table_translator a{L"A", {}, {}, &journal};
    table_translator first{L"Z", {}, {}, &journal};
    table_translator last{L"C", {}, {}, &journal};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(1, L"B", b.entry());
    registry.register_translator(1, L"A", a.entry());
    registry.register_translator(0, L"Z", first.entry());
    registry.register_translator(2, L"C", last.entry());

    EXPECT_EQ(registry.translate(379, 0, L"Hash files"), L"Hash files");
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"Z: Hash files", L"A: Hash files",
                                                  L"B: Hash files", L"C: Hash files"}));
    EXPECT_EQ(a.targets, std::vector<std::wstring>{L"sk_SK"});
}

// A translator with reliability 0 comes before the catalogue files, one with 2 after them.
TEST(translator_registry, a_translator_is_asked_before_or_after_the_catalogues_by_reliability) {
    testing::temp_folder const folder;
    folder.write("sk_SK.tvaloc", "\"Hash files\"\n\"Hašovať súbory\"\n");
    for (auto const& [reliability, shown] :
         {std::pair{0, L"Z plug-inu"}, std::pair{2, L"Hašovať súbory"}}) {
        catalogue_store catalogues{{folder.path()}};
        table_translator plugin{L"plug-in", {{L"Hash files", L"Z plug-inu"}}};
        translator_registry registry{L"sk_SK"};
        registry.register_translator(catalogue_translator_reliability,
                                     std::wstring{catalogue_translator_id},
                                     catalogue_translator(catalogues));
        registry.register_translator(reliability, L"7D3C0F1E-PLUGIN", plugin.entry());
        EXPECT_EQ(registry.translate(379, 0, L"Hash files"), shown) << reliability;
    }
}

TEST(translator_registry, translates_a_number_or_a_text_once_per_run) {
    std::vector<std::wstring> journal;
    table_translator translator{
        L"T", {{L"Slovakia", L"Slovensko"}, {L"Text note", L"Poznámka"}}, {}, &journal};
    table_translator later{L"later", {{L"Text note", L"Iná"}}};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(1, L"T", translator.entry());

    EXPECT_EQ(registry.translate(103, 0, L"Text note"), L"Poznámka");
    registry.register_translator(0, L"later", later.entry());
    EXPECT_EQ(registry.translate(103, 0, L"Text note"), L"Poznámka");
    // An entry makes another text of the same number.
    EXPECT_EQ(registry.translate(103, 1, L"Reason for signing"), L"Reason for signing");
    EXPECT_EQ(registry.translate(103, 1, L"Reason for signing"), L"Reason for signing");
    EXPECT_EQ(registry.translate_text(242, L"Slovakia"), L"Slovensko");
    EXPECT_EQ(registry.translate_text(242, L"Slovakia"), L"Slovensko");
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"T: Text note", L"T: Reason for signing",
                                                  L"T: Slovakia"}));
}

// Message 379 and every other place that shows the same English text.
TEST(translator_registry, a_catalogue_pair_translates_every_use_of_its_text) {
    testing::temp_folder const folder;
    folder.write("sk_SK.tvaloc", "\"Hash files\"\r\n\"Hašovať súbory\"\r\n");
    running_program const sorvane;
    catalogue_store catalogues{{folder.path()}};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(1, std::wstring{catalogue_translator_id},
                                 catalogue_translator(catalogues));

    constexpr localisation::catalogue_message same_text_elsewhere{{.sorvane = 402}, L"Hash files"};
    EXPECT_EQ(localisation::translate(hash_files), L"Hašovať súbory");
    EXPECT_EQ(localisation::translate(same_text_elsewhere), L"Hašovať súbory");
    EXPECT_EQ(registry.translate_text(7, L"Hash files"), L"Hašovať súbory");
}

// The cache is keyed by the number of the running program: a text that has the same number
// only in the other program is not taken for it.
TEST(translator_registry, looks_texts_up_under_the_running_programs_numbers) {
    running_program const sorvane;
    table_translator translator{
        L"T", {{L"Hash files", L"Hašovať súbory"}, {L"Sign files", L"Podpísať súbory"}}};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(1, L"T", translator.entry());

    constexpr localisation::catalogue_message other_programs_379{{.dormisk = 379}, L"Sign files"};
    EXPECT_EQ(localisation::translate(hash_files), L"Hašovať súbory");
    EXPECT_EQ(localisation::translate(other_programs_379), L"Sign files");
    EXPECT_EQ(translator.targets.size(), 1u);
}

TEST(translator_registry, is_the_catalogue_lookup_only_while_it_lives) {
    running_program const sorvane;
    testing::numbered_catalogue const earlier{localisation::catalogue_program::sorvane};
    table_translator translator{L"T", {{L"Hash files", L"Hašovať"}}};
    {
        translator_registry registry{L"sk_SK"};
        registry.register_translator(1, L"T", translator.entry());
        EXPECT_EQ(localisation::translate(hash_files), L"Hašovať");
    }
    EXPECT_EQ(localisation::translate(hash_files), L"#379");
}

TEST(translator_registry, keeps_the_first_entry_of_an_identifier_and_unregisters_it_everywhere) {
    std::vector<std::wstring> journal;
    table_translator first{L"first", {}, {}, &journal};
    table_translator second{L"second", {}, {}, &journal};
    table_translator elsewhere{L"elsewhere", {}, {}, &journal};
    translator_registry registry{L"sk_SK"};
    EXPECT_TRUE(registry.register_translator(1, L"X", first.entry()));
    EXPECT_FALSE(registry.register_translator(1, L"X", second.entry()));
    EXPECT_TRUE(registry.register_translator(2, L"X", elsewhere.entry()));
    registry.translate(1, 0, L"one");
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"first: one", L"elsewhere: one"}));

    journal.clear();
    registry.unregister_translator(L"X");
    EXPECT_EQ(registry.translate(2, 0, L"two"), L"two");
    EXPECT_TRUE(journal.empty());
}

// Every translator is asked for its languages, the most reliable last, so that its names
// win where two offer the same code.
TEST(translator_registry, asks_for_languages_by_descending_reliability) {
    std::vector<std::wstring> journal;
    table_translator low{L"low", {}, {L"sk_SK"}, &journal};
    table_translator high{L"high", {}, {L"de", L"sk_SK"}, &journal};
    translator_registry registry{L"sk_SK"};
    registry.register_translator(0, L"low", low.entry());
    registry.register_translator(5, L"high", high.entry());
    std::vector<std::wstring> offered;
    registry.enumerate_languages([&](std::wstring const& code, std::wstring const& name) {
        offered.push_back(code + L" " + name);
    });
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"high: languages", L"low: languages"}));
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"de high", L"sk_SK high", L"sk_SK low"}));
}

// Lookups on several threads while a translator is registered, unregistered and destroyed
// over and over. The translator notes every question in a vector it does not lock, and its
// data is freed right after it is unregistered: without the registry's lock the sanitizers
// see the unguarded writes and the freed data.
TEST(translator_registry, lookups_from_many_threads_while_translators_come_and_go) {
    translator_registry registry{L"sk_SK"};
    table_translator steady{L"steady", {{L"text", L"text"}}};
    registry.register_translator(1, L"steady", steady.entry());
    constexpr int threads = 4;
    constexpr int numbers_per_thread = 3000;
    std::atomic<bool> stop{false};
    std::vector<std::thread> lookups;
    std::vector<std::vector<std::wstring>> seen(threads);
    for (int t = 0; t < threads; ++t) {
        lookups.emplace_back([&, t] {
            for (int n = 1; n <= numbers_per_thread; ++n) {
                seen[static_cast<std::size_t>(t)].push_back(
                    registry.translate(t * numbers_per_thread + n, 0, L"text"));
            }
        });
    }
    std::thread churn{[&] {
        while (!stop) {
            auto passing = std::make_unique<table_translator>(
                L"passing", std::map<std::wstring, std::wstring>{{L"text", L"passing"}});
            registry.register_translator(0, L"passing", passing->entry());
            registry.unregister_translator(L"passing");
        }
    }};
    for (auto& lookup : lookups) {
        lookup.join();
    }
    stop = true;
    churn.join();

    // Whatever a number got the first time, it keeps, and no number was asked twice.
    std::size_t answered_by_steady = 0;
    for (int t = 0; t < threads; ++t) {
        for (int n = 1; n <= numbers_per_thread; ++n) {
            auto const& first = seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(n - 1)];
            ASSERT_TRUE(first == L"text" || first == L"passing") << n;
            ASSERT_EQ(registry.translate(t * numbers_per_thread + n, 0, L"text"), first);
            answered_by_steady += first == L"text" ? 1u : 0u;
        }
    }
    EXPECT_EQ(steady.targets.size(), answered_by_steady);
}

} // namespace
} // namespace talvora::translation
