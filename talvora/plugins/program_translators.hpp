#pragma once

#include "talvora/plugins/translator_plugin.hpp"
#include "talvora/translation/started_translators.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace talvora::plugins {

// The translators of a running program, made at its start and let go at its end: the
// approved translator plug-ins of its search folders and the catalogue files there.
//
// Made in this order: the plug-ins are loaded (one that is not approved, cannot be loaded or
// lacks a routine is left out without a word), the catalogue files are registered, then
// each plug-in's translator is made and registered under the plug-in's identifier and the
// reliability it gives (an identifier registered with that reliability already keeps its
// entry). An error while a translator is made or registered is raised. Let go in the
// opposite order: the plug-ins' registrations, the catalogue files', then the plug-ins
// (each translator destroyed before its plug-in is cleaned up and unloaded).
class program_translators {
public:
    explicit program_translators(
        std::vector<std::filesystem::path> const& folders = utils::plugin_search_directories(),
        translation::translator_registry& registry = translation::translator_registry::process());

private:
    // One plug-in translator's place in the registry, given up when this goes.
    class registration {
    public:
        registration(translation::translator_registry& registry, std::wstring id)
            : registry_{&registry}, id_{std::move(id)} {}
        registration(registration&& other) noexcept
            : registry_{std::exchange(other.registry_, nullptr)}, id_{std::move(other.id_)} {}
        registration& operator=(registration&&) = delete;
        ~registration() {
            if (registry_ != nullptr) {
                registry_->unregister_translator(id_);
            }
        }

    private:
        translation::translator_registry* registry_;
        std::wstring id_;
    };

    std::vector<translator_plugin> plugins_;
    translation::started_translators catalogues_;
    std::vector<registration> registrations_;
};

} // namespace talvora::plugins
