/*
 * Picks the language a process translates into, falling back from the product setting to the
 * locale and then a fixed code, and rewrites hyphenated system codes into the catalogue form.
 */
#include "talvora/translation/target_language.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/registry/settings.hpp"

namespace talvora::translation {

std::wstring target_language(std::shared_ptr<registry::settings_store> const& store) {
    try {
        // Only a runtime_error from reading the settings falls back; any other exception leaves
        // this function.
        return registry::product_settings{store}.lang_code();
    } catch (runtime_error const&) {
        // The settings file exists but cannot be read: the locale decides.
        return registry::locale_lang_code().value_or(std::wstring{registry::fallback_lang_code});
    }
}

std::wstring normalised_language_code(std::wstring_view code) {
    std::wstring normalised{code};
    // Only a five-character code with a hyphen at index 2, such as "sk-SK", is rewritten; "sk" or
    // "sk-SK-x" pass unchanged.
    if (normalised.size() == 5 && normalised[2] == L'-') {
        normalised[2] = L'_';
    }
    return normalised;
}

} // namespace talvora::translation
