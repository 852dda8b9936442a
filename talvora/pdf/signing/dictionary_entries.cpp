/*
 * Splits a dictionary's text into entries, each keeping its key, its source text and its parsed
 * value, and rebuilds text from chosen entries.
 */
#include "talvora/pdf/signing/dictionary_entries.hpp"

#include "talvora/pdf/damage.hpp"

#include <algorithm>

namespace talvora::pdf::signing {
namespace {

constexpr localisation::catalogue_message unended_dictionary{localisation::uncatalogued,
                                                             L"A dictionary does not end."};

std::vector<dictionary_entry> entries_after_opening(object_parser& parser,
                                                    std::string_view closed) {
    std::vector<dictionary_entry> entries;
    // Each entry is parsed as a key value, then a value, until the next two octets are the closing
    // >>. Its text runs from the key's first octet, after the white space skipped before it, to
    // where the value's parse stopped.
    for (parser.skip_white_space_and_comments(); closed.substr(parser.position(), 2) != ">>";
         parser.skip_white_space_and_comments()) {
        std::size_t const start = parser.position();
        pdf_value const key = parser.value();
        pdf_value value = parser.value();
        entries.push_back({key.text, std::string{closed.substr(start, parser.position() - start)},
                           std::move(value)});
    }
    return entries;
}

} // namespace

std::vector<dictionary_entry> dictionary_entries(std::string_view dictionary) {
    // Appending >> lets a text given without its own closing >> still end. When the text has one,
    // the loop stops there and the added pair is never reached.
    std::string const closed = std::string{dictionary} + ">>";
    object_parser parser{closed, 0};
    try {
        parser.keyword("<<");
        return entries_after_opening(parser, closed);
    } catch (truncated_input const&) {
        raise_damaged(unended_dictionary, parser.position());
    }
}

std::string entries_text(std::vector<dictionary_entry> const& entries,
                         std::vector<std::string_view> const& without) {
    std::string text;
    for (auto const& entry : entries) {
        if (std::ranges::find(without, entry.key) == without.end()) {
            text += entry.text + " ";
        }
    }
    return text;
}

std::string reference_text(object_id id) {
    return std::to_string(id.number) + " " + std::to_string(id.generation) + " R";
}

} // namespace talvora::pdf::signing
