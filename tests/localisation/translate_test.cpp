/*
 * Checks localisation::translate: which catalogue number it uses for the running program, what it
 * passes to the installed lookup, and when it falls back to the English text. numbered_catalogue
 * is built for a given program, and the expected texts show its lookup rendering a number as "#"
 * followed by that number, so each result reveals the number that was used. The program and the
 * lookup are process-wide settings, so the tests that change them put the earlier ones back.
 */
#include "support/numbered_catalogue.hpp"
#include "talvora/localisation/translate.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora {
namespace {

using testing::numbered_catalogue;

// Each message carries its number in each program, or uncatalogued when it has none; the English
// text is the fallback.
constexpr localisation::catalogue_message in_both{{.sorvane = 109, .dormisk = 130},
                                                  L"Error verifying signature"};
constexpr localisation::catalogue_message only_sorvane{{.sorvane = 158},
                                                       L"Operation completed successfully"};
constexpr localisation::catalogue_message only_dormisk{{.dormisk = 157},
                                                       L"Timestamp Authority response failure"};
constexpr localisation::catalogue_message in_neither{localisation::uncatalogued,
                                                     L"Error opening encoded message"};

TEST(translate, looks_a_text_up_under_the_running_programs_number) {
    struct row {
        std::optional<localisation::catalogue_program> program;
        localisation::catalogue_message message;
        std::wstring shown;
    };
    for (auto const& [program, message, shown] : {
             // When the running program has no number for a message, the English text comes back
             // unchanged; for example dormisk with only_sorvane gives "Operation completed
             // successfully".
             row{localisation::catalogue_program::sorvane, in_both, L"#109"},
             row{localisation::catalogue_program::dormisk, in_both, L"#130"},
             row{localisation::catalogue_program::sorvane, only_sorvane, L"#158"},
             row{localisation::catalogue_program::dormisk, only_sorvane,
                 L"Operation completed successfully"},
             row{localisation::catalogue_program::sorvane, only_dormisk,
                 L"Timestamp Authority response failure"},
             row{localisation::catalogue_program::dormisk, only_dormisk, L"#157"},
             row{localisation::catalogue_program::sorvane, in_neither,
                 L"Error opening encoded message"},
             row{localisation::catalogue_program::dormisk, in_neither,
                 L"Error opening encoded message"},
             // A process that has not said which program it is knows no numbers.
             row{std::nullopt, in_both, L"Error verifying signature"},
         }) {
        // A fresh catalogue is built for each row's program, including no program at all.
        numbered_catalogue const catalogue{program};
        EXPECT_EQ(localisation::translate(message), shown)
            << (program ? static_cast<int>(*program) : -1) << " " << message.text.data();
    }
}

TEST(translate, asks_the_lookup_with_entry_0_and_the_english_text_as_default) {
    struct question {
        int number;
        int entry;
        std::wstring default_text;
        bool operator==(question const&) const = default;
    };
    std::vector<question> asked;
    // Under dormisk, in_both is looked up as number 130.
    auto const previous_program =
        localisation::set_catalogue_program(localisation::catalogue_program::dormisk);
    auto previous_lookup = localisation::set_catalogue_lookup(
        [&asked](int number, int entry, std::wstring_view default_text) {
            asked.push_back({number, entry, std::wstring{default_text}});
            return std::wstring{L"Chyba overovania podpisu"};
        });

    std::wstring const shown = localisation::translate(in_both);
    // Neither of these two calls reaches the lookup: in_neither has no number, and number 0 is not
    // passed on, so `asked` holds a single question.
    localisation::translate(in_neither);
    localisation::translate(0, 0, L"Shown as it is");

    // Restoring before the checks means the lookup, which holds a reference to the local `asked`,
    // is gone before the function returns.
    localisation::set_catalogue_lookup(std::move(previous_lookup));
    localisation::set_catalogue_program(previous_program);
    EXPECT_EQ(shown, L"Chyba overovania podpisu");
    EXPECT_EQ(asked, (std::vector<question>{{130, 0, L"Error verifying signature"}}));
}

TEST(translate, gives_the_english_text_while_no_lookup_is_installed) {
    auto const previous_program =
        localisation::set_catalogue_program(localisation::catalogue_program::sorvane);
    // An empty function installs no lookup at all.
    auto previous_lookup = localisation::set_catalogue_lookup({});
    std::wstring const shown = localisation::translate(in_both);
    localisation::set_catalogue_lookup(std::move(previous_lookup));
    localisation::set_catalogue_program(previous_program);
    EXPECT_EQ(shown, L"Error verifying signature");
}

} // namespace
} // namespace talvora
