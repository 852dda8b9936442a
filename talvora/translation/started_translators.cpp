/*
 * Registers the catalogue translator on construction and removes it on destruction, but only when
 * registration succeeded.
 */
#include "talvora/translation/started_translators.hpp"

#include <string>

namespace talvora::translation {

started_translators::started_translators(std::vector<std::filesystem::path> folders,
                                         translator_registry& registry)
    : registry_{registry}, catalogues_{std::move(folders)},
      registered_{registry_.register_translator(catalogue_translator_reliability,
                                                std::wstring{catalogue_translator_id},
                                                catalogue_translator(catalogues_))} {}

started_translators::~started_translators() {
    if (registered_) {
        registry_.unregister_translator(catalogue_translator_id);
    }
}

} // namespace talvora::translation
