#pragma once

#include "talvora/localisation/translate.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace talvora::testing {

// A message as declared in the sources: `{numbers, L"text"}`, whether it names a constant,
// fills an array or is written where the text is looked up.
struct declared_message {
    std::filesystem::path file;
    localisation::catalogue_numbers numbers;
    std::string text; // UTF-8, as written between the quotes
};

// Every message of one source file. A named declaration that the pattern cannot read fails
// the running test, so no declaration escapes the checks built on this.
std::vector<declared_message> messages_declared_in(std::filesystem::path const& file);

// Every message of the .cpp and .hpp files under `folder`.
std::vector<declared_message> messages_declared_under(std::filesystem::path const& folder);

} // namespace talvora::testing
