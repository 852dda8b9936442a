#pragma once

#include "talvora/plugins/plugin.hpp"
#include "talvora/utils/plugin_search_directories.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace talvora::plugins {

// The entries of the folders whose names end with `extension` ("*" + extension: files,
// folders and hidden entries alike), in the order the host loads them: folder by folder,
// by name within a folder. Sub-folders are not entered; a folder that does not exist or
// cannot be read is skipped. The empty path is the current folder.
std::vector<std::filesystem::path>
plugin_candidates(std::string_view extension, std::vector<std::filesystem::path> const& folders);

// The kind-specific step that turns the common part of a plug-in into one of its kind
// (signer_plugin::bind); it may raise.
template <typename Plugin>
using plugin_binder = std::function<Plugin(plugin_holder)>;

// Loads and binds every approved plug-in with `extension` in the folders (by default those
// of the program and TALVORA_DIR), in candidate order. A candidate that fails any step,
// approval included, is left out without a word, and what was bound for it is let go.
template <typename Plugin>
std::vector<Plugin> load_plugins(
    std::string_view extension, plugin_binder<Plugin> const& bind,
    std::vector<std::filesystem::path> const& folders = utils::plugin_search_directories()) {
    std::vector<Plugin> loaded;
    for (auto const& file : plugin_candidates(extension, folders)) {
        try {
            loaded.push_back(bind(load_plugin(file)));
        } catch (...) {
            // A plug-in that cannot be used is simply absent.
        }
    }
    return loaded;
}

} // namespace talvora::plugins
