#pragma once

#include "talvora/registry/settings.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::translation {

// A language the user may choose: its code and the name a list shows for it.
struct language_choice {
    std::wstring code;
    std::wstring display_name;

    bool operator==(language_choice const&) const = default;
};

// How a list names a language code: "sk" as "slovenčina - Slovak", "sk_SK" and "sk-SK" with
// the country's name, translated, in parentheses; a code of any other form, or of a language
// the table does not know, as the code itself. Nothing for a language that has no native
// name: it is not offered.
std::optional<std::wstring> language_display_name(std::wstring_view code,
                                                  translator_registry& registry);

// Every language the registry's translators offer that can be offered, ordered by code. The
// language now in use is registry.target_language().
std::vector<language_choice> language_choices(translator_registry& registry);

// Applies the language the user chose: stores it as LangCode when it differs from the
// language the registry translates into, and answers whether it did. The running program
// keeps its language; the new one shows after a restart.
bool apply_language_choice(std::wstring const& code, registry::product_settings const& settings,
                           translator_registry const& registry);

} // namespace talvora::translation
