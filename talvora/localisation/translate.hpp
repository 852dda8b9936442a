#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvora::localisation {

// The programs of the suite. Each numbers its message catalogue in its own way; the
// command-line tool uses the numbers of the signer-and-timestamper.
enum class catalogue_program {
    sorvane, // the signer-and-timestamper
    dormisk, // the PDF signer
};

// A text's catalogue number in each program; 0 where that program has none.
struct catalogue_numbers {
    int sorvane = 0;
    int dormisk = 0;

    constexpr int in(catalogue_program program) const noexcept {
        switch (program) {
        case catalogue_program::sorvane:
            return sorvane;
        case catalogue_program::dormisk:
            return dormisk;
        }
        return 0;
    }
};

// The numbers of a text that is in neither program's catalogue.
inline constexpr catalogue_numbers uncatalogued{};

// A text of the message catalogue: its number in each program and the English text used
// when no translation is known. Declared once beside the code that raises or shows it:
//     constexpr catalogue_message error_opening{{.sorvane = 85, .dormisk = 158},
//                                               L"Error opening file"};
// A text without a number in the running program is shown as it is.
struct catalogue_message {
    constexpr catalogue_message(catalogue_numbers numbers_in_programs,
                                std::wstring_view english_text) noexcept
        : numbers{numbers_in_programs}, text{english_text} {}

    catalogue_numbers numbers;
    std::wstring_view text;
};

// Tells which program this process is, once at start-up, before any text is shown; returns
// the identity it replaces. Until a program has said who it is, no catalogue number is
// known and every text is shown as it is.
std::optional<catalogue_program> set_catalogue_program(std::optional<catalogue_program> program);

// Looks a text up in the message catalogue. `entry` is 0 except for the names of
// metadata properties. Number 0 always gives the English default, and so does every
// number until a lookup is installed.
std::wstring translate(int number, int entry, std::wstring_view default_text);

// The message's text under its number in the running program.
std::wstring translate(catalogue_message const& message);

// Where the translations come from: given a number, an entry and the English text, the
// text to show. Returns the lookup it replaces (empty when there was none).
using catalogue_lookup =
    std::function<std::wstring(int number, int entry, std::wstring_view default_text)>;
catalogue_lookup set_catalogue_lookup(catalogue_lookup lookup);

} // namespace talvora::localisation
