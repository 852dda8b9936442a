#pragma once

#include "talvora/plugins/library.hpp"
#include "talvora/plugins/plugin_interface.hpp"
#include "talvora/plugins/sealed_image.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace talvora::plugins {

// What let a plug-in file be loaded.
enum class approval {
    publisher_signature, // its ".tvasig" file, made with the publisher's key
    code_signature,      // its ".p7s" code signature, by a trusted code signer
    not_checked,         // loaded without approval, to be looked at
};

// Plug-in files are loaded only when approved: the publisher signature beside the file,
// else its code signature. Raises "Error verifying signature" with the code signature's
// failure when neither holds.
struct authorized_file {
    static approval approve(std::filesystem::path const& file, std::span<std::uint8_t const> bytes);
};

// Loaded without approval.
struct unauthorized_file {
    static approval approve(std::filesystem::path const&, std::span<std::uint8_t const>) noexcept {
        return approval::not_checked;
    }
};

// talvora_initialize_plugin's context and the routine that lets it go: made by calling
// talvora_initialize_plugin, and calling talvora_cleanup_plugin with that context when it
// goes.
class initialization_binding {
public:
    // Binds both routines, then initialises. "Error getting DLL routine address" when one of
    // them is missing (initialisation is not called then).
    explicit initialization_binding(dll_holder const& library);
    initialization_binding(initialization_binding const&) = delete;
    initialization_binding& operator=(initialization_binding const&) = delete;
    ~initialization_binding();

    talvora_plugin_context context() const noexcept { return context_; }

private:
    routine<decltype(talvora_cleanup_plugin)> cleanup_;
    talvora_plugin_context context_;
};

// The part every loaded plug-in has: its library, its identity routines and its
// initialisation. Let go in this order: initialisation (talvora_cleanup_plugin), then the
// library, unloaded once no routine bound from it is left. A kind of plug-in binds its own
// routines on top of this (signer_plugin).
class plugin_holder {
public:
    // Binds talvora_get_plugin_id and talvora_get_plugin_name, then the initialisation.
    static plugin_holder bind(dll_holder library, approval approved_by);

    std::wstring id() const;
    std::wstring name() const;
    talvora_plugin_context context() const noexcept { return initialization_->context(); }
    dll_holder const& library() const noexcept { return library_; }
    approval approved_by() const noexcept { return approved_by_; }

private:
    plugin_holder(dll_holder library, routine<decltype(talvora_get_plugin_id)> id,
                  routine<decltype(talvora_get_plugin_name)> name,
                  std::unique_ptr<initialization_binding const> initialization,
                  approval approved_by)
        : library_{std::move(library)}, id_{std::move(id)}, name_{std::move(name)},
          initialization_{std::move(initialization)}, approved_by_{approved_by} {}

    dll_holder library_;
    routine<decltype(talvora_get_plugin_id)> id_;
    routine<decltype(talvora_get_plugin_name)> name_;
    std::unique_ptr<initialization_binding const> initialization_;
    approval approved_by_;
};

// Loads one plug-in file, its approval decided by `Approval`: the file is read once into
// sealed memory, those bytes are approved, and those same bytes are loaded, so no code of a
// file that was not approved runs. Raises the errors of each step: "Error opening dynamic
// library", "Error verifying signature", "Error getting DLL routine address", or what the
// plug-in's initialisation reported.
template <typename Approval>
struct plugin_templ {
    static plugin_holder load(std::filesystem::path const& file) {
        auto const image = sealed_image::copy_of(file);
        auto const approved_by = Approval::approve(file, image.bytes());
        return plugin_holder::bind(open_library(image), approved_by);
    }
};

inline plugin_holder load_plugin(std::filesystem::path const& file) {
    return plugin_templ<authorized_file>::load(file);
}

} // namespace talvora::plugins
