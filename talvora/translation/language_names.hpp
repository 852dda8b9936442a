#pragma once

#include <span>
#include <string_view>

namespace talvora::translation {

// A language of ISO 639-1: its two-letter code, its name in itself and in English. Languages
// no one is addressed in any more (Avestan, Church Slavic, Pali) have no native name, so
// they are never offered as a language of the programs.
struct language_name {
    std::wstring_view code;
    std::wstring_view native;
    std::wstring_view english;
};

// A country of ISO 3166-1: its alpha-2 code and its short name in English.
struct country_name {
    std::wstring_view code;
    std::wstring_view english;
};

// Both tables are ordered by code.
std::span<language_name const> iso_639_1_languages() noexcept;
std::span<country_name const> iso_3166_1_countries() noexcept;

// Nothing when the table has no such code.
language_name const* find_language(std::wstring_view code) noexcept;
country_name const* find_country(std::wstring_view code) noexcept;

} // namespace talvora::translation
