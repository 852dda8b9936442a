/*
 * Builds a program's translators; members are made in declaration order and, should the
 * constructor raise, destroyed in reverse.
 */
#include "talvora/plugins/program_translators.hpp"

namespace talvora::plugins {

program_translators::program_translators(std::vector<std::filesystem::path> const& folders,
                                         translation::translator_registry& registry)
    : plugins_{translator_plugin::load_all(folders)}, catalogues_{folders, registry} {
    registrations_.reserve(plugins_.size());
    for (auto& plugin : plugins_) {
        auto id = plugin.common().id();
        plugin.create_translator();
        // A refused registration keeps no registration object, so the existing entry is never
        // unregistered here.
        if (registry.register_translator(plugin.reliability(), id, plugin.entry())) {
            registrations_.emplace_back(registry, std::move(id));
        }
    }
}

} // namespace talvora::plugins
