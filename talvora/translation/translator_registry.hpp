#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/translation/translator.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace talvora::translation {

// The translators of a process and the texts they gave. A number or text is translated
// once: the first lookup asks the translators in ascending order of reliability, and of
// identifier within one reliability, and every later lookup returns the same text. While it
// lives, the registry is the catalogue lookup of the localisation layer, so every
// localisation::translate goes through it.
//
// Lookups may come from any thread, and translators may be registered and unregistered
// while they run: once unregister_translator returns, no lookup is using that translator
// any more, so its data may go.
class translator_registry {
public:
    explicit translator_registry(std::wstring target_language);
    // Puts back the lookup that was installed before.
    ~translator_registry();
    translator_registry(translator_registry const&) = delete;
    translator_registry& operator=(translator_registry const&) = delete;

    // The registry of the process, made on first use with the language the settings name
    // and kept until the process ends.
    static translator_registry& process();

    std::wstring const& target_language() const noexcept;

    // `entry` is 0 except for the names of metadata properties; a number and an entry
    // together name one text.
    std::wstring translate(int number, int entry, std::wstring_view default_text);
    // The lookup keyed by the English text itself, within a group of texts (242 for country
    // names).
    std::wstring translate_text(int group, std::wstring_view english_text);

    // Adds a translator; an identifier already registered with this reliability keeps its
    // earlier entry, and then the answer is false.
    bool register_translator(int reliability, std::wstring const& id, translator_entry entry);
    // Removes the identifier from every reliability.
    void unregister_translator(std::wstring_view id);

    // Asks every translator for the languages it offers, in descending order of
    // reliability, so that the most reliable translator answers last.
    using language_sink = std::function<void(std::wstring const& code, std::wstring const& name)>;
    void enumerate_languages(language_sink const& sink);

private:
    struct state;
    std::shared_ptr<state> state_;
    localisation::catalogue_lookup previous_lookup_;
};

} // namespace talvora::translation
