// The built-in translator: which catalogue files it reads for a language, when, and which
// languages it offers.

#include "support/temp_folder.hpp"
#include "talvora/translation/catalogue_translator.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

// Asks the store, through its translator entry, to translate `source`.
std::optional<std::wstring> translated(catalogue_store& store, std::wstring const& source,
                                       std::wstring const& target,
                                       std::wstring const& source_language = L"en_US") {
    // translate reports through its return value; 0 means no translation and is mapped to nullopt
    // here.
    auto const entry = catalogue_translator(store);
    std::wstring result;
    if (entry.translate(entry.data, &source, &result, &source_language, &target) == 0) {
        return std::nullopt;
    }
    return result;
}

// enumerate calls the callback once for each offered language, and each is recorded as "code|name"
// so codes, names and order can be compared in one vector.
std::vector<std::wstring> offered_by(catalogue_store& store) {
    auto const entry = catalogue_translator(store);
    std::vector<std::wstring> offered;
    entry.enumerate(
        entry.data,
        [](void* data, std::wstring const* code, std::wstring const* name) {
            // The callback captures nothing, so it converts to a plain function pointer; the
            // vector reaches it through the void* data.
            static_cast<std::vector<std::wstring>*>(data)->push_back(*code + L"|" + *name);
        },
        &offered);
    return offered;
}

class catalogue_translator_test : public ::testing::Test {
protected:
    // first_ holds sk_SK with two pairs, a de_DE catalogue only in the subfolder more, and a file
    // without the catalogue extension; second_ replaces Sign for sk_SK, adds Verify, and holds
    // cs_CZ.
    catalogue_translator_test() {
        std::filesystem::create_directories(first_.path() / "more");
        first_.write("sk_SK.tvaloc",
                     "\"Hash files\"\n\"Hašovať súbory\"\n\"Sign\"\n\"Podpísať\"\n");
        first_.write("more/de_DE.tvaloc", "\"Hash files\"\n\"Dateien hashen\"\n");
        first_.write("notes.txt", "\"Hash files\"\n\"not a catalogue\"\n");
        second_.write("sk_SK.tvaloc", "\"Sign\"\n\"Podpísať súbory\"\n\"Verify\"\n\"Overiť\"\n");
        second_.write("cs_CZ.tvaloc", "\"Sign\"\n\"Podepsat\"\n");
    }

    testing::temp_folder first_;
    testing::temp_folder second_;
};

TEST_F(catalogue_translator_test, reads_the_language_directly_in_every_folder_in_order) {
    // The missing folder in the middle must be passed over without stopping the read of second_.
    catalogue_store store{{first_.path(), first_.path() / "missing", second_.path()}};
    struct row {
        std::wstring source;
        std::wstring target;
        std::optional<std::wstring> shown;
    };
    for (auto const& [source, target, shown] : {
             row{L"Hash files", L"sk_SK", L"Hašovať súbory"},
             row{L"Verify", L"sk_SK", L"Overiť"},
             // A later folder's pair replaces an earlier one's.
             row{L"Sign", L"sk_SK", L"Podpísať súbory"},
             // The system's way of writing a locale name finds the same file.
             row{L"Hash files", L"sk-SK", L"Hašovať súbory"},
             row{L"Sign", L"cs-CZ", L"Podepsat"},
             row{L"Not in any catalogue", L"sk_SK", std::nullopt},
             // Found in a subfolder, so offered but never read.
             row{L"Hash files", L"de_DE", std::nullopt},
             row{L"Hash files", L"en_US", std::nullopt},
             // A code is a file name, never a path.
             row{L"Hash files", L"more/de_DE", std::nullopt},
             row{L"Hash files", L"", std::nullopt},
         }) {
        EXPECT_EQ(translated(store, source, target), shown) << source << " " << target;
    }
}

TEST_F(catalogue_translator_test, translates_from_english_only) {
    catalogue_store store{{first_.path()}};
    // The sk_SK pair exists, yet a source language other than en_US gives nullopt.
    EXPECT_EQ(translated(store, L"Hash files", L"sk_SK", L"de_DE"), std::nullopt);
}

TEST_F(catalogue_translator_test, reads_a_language_once) {
    catalogue_store store{{first_.path()}};
    ASSERT_EQ(translated(store, L"Sign", L"sk_SK"), L"Podpísať");
    // The file is rewritten after the first lookup; the older translation still comes back, and
    // the sk-SK spelling reaches the same stored result.
    first_.write("sk_SK.tvaloc", "\"Sign\"\n\"changed\"\n");
    EXPECT_EQ(translated(store, L"Sign", L"sk_SK"), L"Podpísať");
    EXPECT_EQ(translated(store, L"Sign", L"sk-SK"), L"Podpísať");
}

TEST_F(catalogue_translator_test, offers_english_then_every_catalogue_of_the_folders) {
    catalogue_store store{{first_.path(), first_.path() / "missing", second_.path()}};
    auto offered = offered_by(store);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front(), L"en_US|");
    // Five entries: en_US with an empty name, de_DE and sk_SK from first_, cs_CZ and sk_SK from
    // second_; a language found in both folders is offered twice.
    ASSERT_EQ(offered.size(), 5u);
    // Within a folder, the order is the file system's.
    std::sort(offered.begin() + 1, offered.begin() + 3);
    std::sort(offered.begin() + 3, offered.end());
    EXPECT_EQ(offered,
              (std::vector<std::wstring>{L"en_US|", L"de_DE|", L"sk_SK|", L"cs_CZ|", L"sk_SK|"}));
}

} // namespace
} // namespace talvora::translation
