#pragma once

#include "talvora/pdf/pdf_value.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace talvora::pdf::signing {

// One entry of a dictionary as it stands in the file: its key, its source text ("/Key value")
// and its parsed value.
struct dictionary_entry {
    std::string key;
    std::string text;
    pdf_value value;
};

// The entries of a dictionary's text ("<<" ..., its closing ">>" left out or not), in order.
// Text that is no dictionary is damage, as the reader raises it.
std::vector<dictionary_entry> dictionary_entries(std::string_view dictionary);

// The entries' texts, each followed by a space, leaving out those under `without`.
std::string entries_text(std::vector<dictionary_entry> const& entries,
                         std::vector<std::string_view> const& without);

// "N G R".
std::string reference_text(object_id id);

} // namespace talvora::pdf::signing
