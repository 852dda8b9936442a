// The catalogues shipped with the programs against the code: every numbered message has its
// translation, and every text a catalogue translates is still shown somewhere, so a message
// that is added or reworded without its translation fails here.

#include "support/declared_messages.hpp"
#include "support/temp_folder.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/translation/catalogue_file.hpp"
#include "talvora/translation/language_names.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

std::filesystem::path const source_folder{TALVORA_SOURCE_DIR};

// The English texts of the messages of the core, the programs and the plug-ins: those with a
// number in either program, and every text the code shows (numbered or not).
struct code_messages {
    std::set<std::wstring> numbered;
    std::set<std::wstring> shown;
};

code_messages messages_of_the_code() {
    code_messages messages;
    for (auto const* folder : {"talvora", "apps", "plugins"}) {
        if (!std::filesystem::exists(source_folder / folder)) {
            continue;
        }
        for (auto const& message : testing::messages_declared_under(source_folder / folder)) {
            auto const text = text::utf8_to_wide_lenient(message.text);
            messages.shown.insert(text);
            if (message.numbers.sorvane != 0 || message.numbers.dormisk != 0) {
                messages.numbered.insert(text);
            }
        }
    }
    // Country names are looked up by their English text.
    for (auto const& country : iso_3166_1_countries()) {
        messages.shown.emplace(country.english);
    }
    // The names of metadata properties are numbered messages with several entries.
    for (auto const& property : data::metadata_property_kinds) {
        messages.shown.emplace(property.name);
        messages.numbered.emplace(property.name);
    }
    return messages;
}

std::vector<std::filesystem::path> shipped_catalogues() {
    std::vector<std::filesystem::path> catalogues;
    for (auto const& entry :
         std::filesystem::directory_iterator{source_folder / "resources" / "catalogues"}) {
        if (entry.path().extension() == ".tvaloc") {
            catalogues.push_back(entry.path());
        }
    }
    return catalogues;
}

TEST(shipped_catalogues, translate_every_numbered_message_and_nothing_else) {
    auto const messages = messages_of_the_code();
    ASSERT_GT(messages.numbered.size(), 90u) << "the sources were not found or not read";
    auto const catalogues = shipped_catalogues();
    ASSERT_TRUE(std::ranges::any_of(
        catalogues, [](auto const& path) { return path.filename() == "sk_SK.tvaloc"; }));
    for (auto const& path : catalogues) {
        SCOPED_TRACE(path.filename().string());
        auto const bytes = read_catalogue_file(path);
        ASSERT_TRUE(bytes);
        catalogue translations;
        add_catalogue_pairs(*bytes, translations);
        for (auto const& english : messages.numbered) {
            auto const found = translations.find(english);
            EXPECT_TRUE(found != translations.end() && !found->second.empty())
                << "no translation of \"" << text::wide_to_utf8_lenient(english) << "\"";
        }
        for (auto const& [english, translation] : translations) {
            EXPECT_TRUE(messages.shown.contains(english))
                << "\"" << text::wide_to_utf8_lenient(english)
                << "\" is translated but no longer shown by the code";
        }
    }
}

} // namespace
} // namespace talvora::translation
