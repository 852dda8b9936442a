/*
 * Builds the list of languages the user can pick and stores the pick. language_choices gathers
 * codes from every translator through the registry and names each from the ISO tables, with a
 * country part's name translated by the registry; languages with no native name are dropped.
 * apply_language_choice writes LangCode only when the choice differs from the current target
 * language.
 */
#include "talvora/translation/language_choices.hpp"

#include "talvora/translation/language_names.hpp"

#include <map>
#include <ranges>

namespace talvora::translation {
namespace {

// The text group of country names in translate_text.
constexpr int country_names_group = 242;

struct code_parts {
    std::wstring_view language;
    std::optional<std::wstring_view> country;
};

// "sk" and "sk_SK" or "sk-SK"; nothing for a code of any other form.
std::optional<code_parts> parts_of(std::wstring_view code) {
    if (code.size() == 2) {
        return code_parts{code, std::nullopt};
    }
    // Only these two forms are split: "sk_SK" gives language "sk" and country "SK", while
    // "sk_SK.UTF-8" is rejected.
    if (code.size() == 5 && (code[2] == L'_' || code[2] == L'-')) {
        return code_parts{code.substr(0, 2), code.substr(3)};
    }
    return std::nullopt;
}

std::wstring country_display_name(std::wstring_view code, translator_registry& registry) {
    auto const* const country = find_country(code);
    // An unknown country code is shown as the code itself.
    return country == nullptr ? std::wstring{code}
                              : registry.translate_text(country_names_group, country->english);
}

} // namespace

std::optional<std::wstring> language_display_name(std::wstring_view code,
                                                  translator_registry& registry) {
    auto const parts = parts_of(code);
    auto const* const language = parts ? find_language(parts->language) : nullptr;
    if (language == nullptr) {
        // An unparsable code, or one whose language the table lacks, is still offered under its
        // own code.
        return std::wstring{code};
    }
    if (language->native.empty()) {
        return std::nullopt;
    }
    std::wstring name{language->native};
    // "English", not "English - English".
    if (!language->english.empty() && language->english != language->native) {
        name.append(L" - ").append(language->english);
    }
    if (parts->country) {
        name.append(L" (").append(country_display_name(*parts->country, registry)).append(L")");
    }
    return name;
}

std::vector<language_choice> language_choices(translator_registry& registry) {
    std::map<std::wstring, std::wstring> offered;
    // The map drops duplicate codes across translators and orders the result by code; the names
    // the translators give are not used.
    registry.enumerate_languages([&offered](std::wstring const& code, std::wstring const& name) {
        offered.insert_or_assign(code, name);
    });
    std::vector<language_choice> choices;
    for (auto const& code : offered | std::views::keys) {
        if (auto name = language_display_name(code, registry)) {
            choices.push_back({code, std::move(*name)});
        }
    }
    return choices;
}

bool apply_language_choice(std::wstring const& code, registry::product_settings const& settings,
                           translator_registry const& registry) {
    if (code == registry.target_language()) {
        return false;
    }
    settings.set_lang_code(code);
    return true;
}

} // namespace talvora::translation
