/*
 * Looks up ISO language and country codes by binary search in tables ordered by code.
 */
#include "talvora/translation/language_names.hpp"

#include <algorithm>

namespace talvora::translation {
namespace {

template <typename Entry>
Entry const* find_code(std::span<Entry const> table, std::wstring_view code) noexcept {
    // lower_bound projects each entry to its code, so a table must stay sorted by code; the match
    // is exact and case-sensitive.
    auto const found = std::ranges::lower_bound(table, code, {}, &Entry::code);
    return found != table.end() && found->code == code ? &*found : nullptr;
}

} // namespace

language_name const* find_language(std::wstring_view code) noexcept {
    return find_code(iso_639_1_languages(), code);
}

country_name const* find_country(std::wstring_view code) noexcept {
    return find_code(iso_3166_1_countries(), code);
}

} // namespace talvora::translation
