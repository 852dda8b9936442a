#include "talvora/translation/translator_registry.hpp"

#include "talvora/registry/settings_store.hpp"
#include "talvora/translation/target_language.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <ranges>
#include <utility>
#include <vector>

namespace talvora::translation {
namespace {

// Translators are only ever asked to translate from the language the code is written in.
std::wstring const source_language{L"en_US"};

// The number cache's key: the catalogue number in the low 16 bits, the entry above it.
std::uint32_t number_key(int number, int entry) {
    return (static_cast<std::uint32_t>(entry) << 16) |
           (static_cast<std::uint32_t>(number) & 0xFFFF);
}

// What a translator's enumerate function reports, handed on to the sink. An error raised by
// the sink is kept until the translator has returned, never thrown through its frames.
struct enumeration {
    translator_registry::language_sink const& sink;
    std::exception_ptr error;

    static void receive(void* data, std::wstring const* code, std::wstring const* name) noexcept {
        auto& self = *static_cast<enumeration*>(data);
        if (self.error) {
            return;
        }
        try {
            self.sink(*code, *name);
        } catch (...) {
            self.error = std::current_exception();
        }
    }
};

} // namespace

struct translator_registry::state {
    explicit state(std::wstring target) : target_language{std::move(target)} {}

    // The first lookup of a key asks the translators; while they answer, the key holds an
    // empty text, which is what a translator gets that looks the same text up itself.
    template <typename Cache>
    std::wstring lookup(Cache& cache, typename Cache::key_type const& key,
                        std::wstring_view default_text) {
        std::scoped_lock const lock{mutex};
        auto const [place, added] = cache.try_emplace(key);
        if (!added) {
            return place->second;
        }
        try {
            place->second = ask_translators(default_text);
        } catch (...) {
            cache.erase(place);
            throw;
        }
        return place->second;
    }

    std::wstring ask_translators(std::wstring_view default_text) const {
        std::wstring const source{default_text};
        for (auto const& translator : translators_in_order(most_reliable_first)) {
            std::wstring result;
            if (translator.translate(translator.data, &source, &result, &source_language,
                                     &target_language) != 0) {
                return result;
            }
        }
        return source;
    }

    enum walk { most_reliable_first, most_reliable_last };

    // A copy, so that a translator that registers or unregisters one while it is asked does
    // not disturb the walk. Within one reliability, identifiers come in ascending order.
    std::vector<translator_entry> translators_in_order(walk order) const {
        std::vector<translator_entry> entries;
        auto const add = [&entries](auto const& by_id) {
            for (auto const& entry : by_id | std::views::values) {
                entries.push_back(entry);
            }
        };
        if (order == most_reliable_first) {
            std::ranges::for_each(translators | std::views::values, add);
        } else {
            std::ranges::for_each(translators | std::views::reverse | std::views::values, add);
        }
        return entries;
    }

    std::wstring const target_language;
    // Recursive: a translator may look texts up while it is asked (an error it raises is
    // worded through the catalogue).
    std::recursive_mutex mutex;
    std::map<std::uint32_t, std::wstring> numbers;
    std::map<std::pair<int, std::wstring>, std::wstring> texts;
    std::map<int, std::map<std::wstring, translator_entry, std::less<>>> translators;
};

translator_registry::translator_registry(std::wstring target_language)
    : state_{std::make_shared<state>(std::move(target_language))},
      previous_lookup_{localisation::set_catalogue_lookup(
          [installed = state_](int number, int entry, std::wstring_view default_text) {
              return installed->lookup(installed->numbers, number_key(number, entry), default_text);
          })} {}

translator_registry::~translator_registry() {
    localisation::set_catalogue_lookup(std::move(previous_lookup_));
}

translator_registry& translator_registry::process() {
    static translator_registry of_process{
        translation::target_language(registry::settings_store::user())};
    return of_process;
}

std::wstring const& translator_registry::target_language() const noexcept {
    return state_->target_language;
}

std::wstring translator_registry::translate(int number, int entry, std::wstring_view default_text) {
    return state_->lookup(state_->numbers, number_key(number, entry), default_text);
}

std::wstring translator_registry::translate_text(int group, std::wstring_view english_text) {
    return state_->lookup(state_->texts, {group, std::wstring{english_text}}, english_text);
}

bool translator_registry::register_translator(int reliability, std::wstring const& id,
                                              translator_entry entry) {
    std::scoped_lock const lock{state_->mutex};
    return state_->translators[reliability].try_emplace(id, entry).second;
}

void translator_registry::unregister_translator(std::wstring_view id) {
    std::scoped_lock const lock{state_->mutex};
    for (auto place = state_->translators.begin(); place != state_->translators.end();) {
        auto& by_id = place->second;
        if (auto const found = by_id.find(id); found != by_id.end()) {
            by_id.erase(found);
        }
        place = by_id.empty() ? state_->translators.erase(place) : std::next(place);
    }
}

void translator_registry::enumerate_languages(language_sink const& sink) {
    std::scoped_lock const lock{state_->mutex};
    for (auto const& entry : state_->translators_in_order(state::most_reliable_last)) {
        enumeration asked{sink, {}};
        entry.enumerate(entry.data, &enumeration::receive, &asked);
        if (asked.error) {
            std::rethrow_exception(asked.error);
        }
    }
}

} // namespace talvora::translation
