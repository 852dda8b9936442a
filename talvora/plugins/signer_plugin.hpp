#pragma once

#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/plugin_discovery.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace talvora::plugins {

inline constexpr std::string_view signer_extension = ".tvaplgsig";

// A file signer a signer plug-in made, with the routines that use and release it. Made by
// talvora_create_file_signer(context); going, it calls talvora_destroy_file_signer(context,
// handle).
class signer_factory_plugin_and_signer {
public:
    // Raises what the plug-in reports.
    signer_factory_plugin_and_signer(routine<decltype(talvora_create_file_signer)> const& create,
                                     routine<decltype(talvora_destroy_file_signer)> destroy,
                                     routine<decltype(talvora_signer_sign_file)> sign,
                                     talvora_plugin_context context)
        : destroy_{std::move(destroy)}, sign_{std::move(sign)}, context_{context}, handle_{create(
                                                                                       context)} {}
    signer_factory_plugin_and_signer(signer_factory_plugin_and_signer const&) = delete;
    signer_factory_plugin_and_signer& operator=(signer_factory_plugin_and_signer const&) = delete;
    ~signer_factory_plugin_and_signer() { destroy_.call_releasing(context_, handle_); }

    // Raises what the plug-in reports.
    void sign(std::filesystem::path const& file) const;

private:
    routine<decltype(talvora_destroy_file_signer)> destroy_;
    routine<decltype(talvora_signer_sign_file)> sign_;
    talvora_plugin_context context_;
    talvora_file_signer_handle handle_;
};

// A loaded signer plug-in: the common part and the four signer routines. Its file signer
// is made at the first file it accepts and kept until the plug-in goes; it goes first.
class signer_plugin {
public:
    // Binds talvora_create_file_signer, talvora_destroy_file_signer,
    // talvora_signer_can_sign_file and talvora_signer_sign_file, in this order. "Error
    // getting DLL routine address" when one is missing.
    static signer_plugin bind(plugin_holder common);

    // Every approved signer plug-in of the search folders.
    static std::vector<signer_plugin> load_all(
        std::vector<std::filesystem::path> const& folders = utils::plugin_search_directories());

    plugin_holder const& common() const noexcept { return common_; }

    // Whether the plug-in signs the file. Raises only what a plug-in reports against its
    // contract, and "Error converting UTF-8 string" for a path that is not UTF-8.
    bool can_sign_file(std::filesystem::path const& file) const;

    // Signs the file, making the file signer first if there is none yet.
    void sign_file(std::filesystem::path const& file);

private:
    signer_plugin(plugin_holder common, routine<decltype(talvora_create_file_signer)> create,
                  routine<decltype(talvora_destroy_file_signer)> destroy,
                  routine<decltype(talvora_signer_can_sign_file)> can_sign,
                  routine<decltype(talvora_signer_sign_file)> sign)
        : common_{std::move(common)}, create_{std::move(create)}, destroy_{std::move(destroy)},
          can_sign_{std::move(can_sign)}, sign_{std::move(sign)} {}

    plugin_holder common_;
    routine<decltype(talvora_create_file_signer)> create_;
    routine<decltype(talvora_destroy_file_signer)> destroy_;
    routine<decltype(talvora_signer_can_sign_file)> can_sign_;
    routine<decltype(talvora_signer_sign_file)> sign_;
    std::unique_ptr<signer_factory_plugin_and_signer const> signer_;
};

} // namespace talvora::plugins
