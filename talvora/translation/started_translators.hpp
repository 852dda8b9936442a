#pragma once

#include "talvora/translation/catalogue_translator.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <filesystem>
#include <vector>

namespace talvora::translation {

// The translators a program registers at start-up, for as long as it runs: the catalogue
// files of `folders` (utils::plugin_search_directories() in a program). Registered unless a
// translator with the built-in identifier and reliability is there already; unregistered
// when this goes.
class started_translators {
public:
    explicit started_translators(std::vector<std::filesystem::path> folders,
                                 translator_registry& registry = translator_registry::process());
    ~started_translators();
    started_translators(started_translators const&) = delete;
    started_translators& operator=(started_translators const&) = delete;

private:
    translator_registry& registry_;
    catalogue_store catalogues_;
    bool registered_;
};

} // namespace talvora::translation
