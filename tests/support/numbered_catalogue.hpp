#pragma once

#include "talvora/localisation/translate.hpp"

#include <optional>
#include <string>
#include <utility>

namespace talvora::testing {

// While it lives, the process is `program` and the catalogue shows, in place of a
// translation, the number a text was looked up under ("#85"), so a test sees which number
// a text went through. Puts the earlier identity and lookup back at the end.
class numbered_catalogue {
public:
    explicit numbered_catalogue(std::optional<localisation::catalogue_program> program)
        : previous_program_{localisation::set_catalogue_program(program)},
          previous_lookup_{localisation::set_catalogue_lookup(
              [](int number, int, std::wstring_view) { return shown_for(number); })} {}
    numbered_catalogue(numbered_catalogue const&) = delete;
    numbered_catalogue& operator=(numbered_catalogue const&) = delete;
    ~numbered_catalogue() {
        localisation::set_catalogue_lookup(std::move(previous_lookup_));
        localisation::set_catalogue_program(previous_program_);
    }

    static std::wstring shown_for(int number) { return L"#" + std::to_wstring(number); }

    // What a text with these numbers shows in `program`: its number, or the English text
    // where that program has none.
    static std::wstring expected(localisation::catalogue_numbers numbers,
                                 localisation::catalogue_program program,
                                 std::wstring_view english) {
        int const number = numbers.in(program);
        return number != 0 ? shown_for(number) : std::wstring{english};
    }

private:
    std::optional<localisation::catalogue_program> previous_program_;
    localisation::catalogue_lookup previous_lookup_;
};

} // namespace talvora::testing
