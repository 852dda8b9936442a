#pragma once

#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/plugin_discovery.hpp"
#include "talvora/translation/translator.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace talvora::plugins {

inline constexpr std::string_view translator_extension = ".tvaplgloc";

// A translator a translator plug-in made. Made by talvora_create_translator(context); going,
// it calls talvora_destroy_translator(context, handle).
class translator_factory_plugin_and_translator {
public:
    // Raises what the plug-in reports.
    translator_factory_plugin_and_translator(
        routine<decltype(talvora_create_translator)> const& create,
        routine<decltype(talvora_destroy_translator)> destroy, talvora_plugin_context context)
        : destroy_{std::move(destroy)}, context_{context}, handle_{create(context)} {}
    translator_factory_plugin_and_translator(translator_factory_plugin_and_translator const&) =
        delete;
    translator_factory_plugin_and_translator&
    operator=(translator_factory_plugin_and_translator const&) = delete;
    ~translator_factory_plugin_and_translator() { destroy_.call_releasing(context_, handle_); }

    talvora_translator_handle handle() const noexcept { return handle_; }

private:
    routine<decltype(talvora_destroy_translator)> destroy_;
    talvora_plugin_context context_;
    talvora_translator_handle handle_;
};

// A loaded translator plug-in: the common part, the five translator routines and, once made,
// its translator, which goes before the common part.
class translator_plugin {
public:
    // Binds talvora_create_translator, talvora_destroy_translator,
    // talvora_translator_reliability, talvora_translator_translate and
    // talvora_translator_enumerate. "Error getting DLL routine address" when one is missing.
    static translator_plugin bind(plugin_holder common);

    // Every approved translator plug-in of the folders.
    static std::vector<translator_plugin> load_all(
        std::vector<std::filesystem::path> const& folders = utils::plugin_search_directories());

    plugin_holder const& common() const noexcept { return common_; }

    // Makes the plug-in's translator unless it has one; raises what the plug-in reports.
    void create_translator();

    // The translator's place in the order translators are asked; raises what the plug-in
    // reports. Needs the translator.
    int reliability() const;

    // The translator as the registry asks it: the plug-in's own translate and enumerate
    // exports, with its translator as their data. Needs the translator; valid while this
    // plug-in keeps it, so unregister it before the plug-in goes.
    translation::translator_entry entry() const;

private:
    translator_plugin(plugin_holder common, routine<decltype(talvora_create_translator)> create,
                      routine<decltype(talvora_destroy_translator)> destroy,
                      routine<decltype(talvora_translator_reliability)> reliability,
                      routine<decltype(talvora_translator_translate)> translate,
                      routine<decltype(talvora_translator_enumerate)> enumerate)
        : common_{std::move(common)}, create_{std::move(create)}, destroy_{std::move(destroy)},
          reliability_{std::move(reliability)}, translate_{std::move(translate)},
          enumerate_{std::move(enumerate)} {}

    talvora_translator_handle handle() const;

    plugin_holder common_;
    routine<decltype(talvora_create_translator)> create_;
    routine<decltype(talvora_destroy_translator)> destroy_;
    routine<decltype(talvora_translator_reliability)> reliability_;
    routine<decltype(talvora_translator_translate)> translate_;
    routine<decltype(talvora_translator_enumerate)> enumerate_;
    std::unique_ptr<translator_factory_plugin_and_translator const> translator_;
};

} // namespace talvora::plugins
