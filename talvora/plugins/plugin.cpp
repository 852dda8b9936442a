/*
 * Approves a plug-in's bytes, binds its exported routines, and turns the strings they return into
 * owned text.
 */
#include "talvora/plugins/plugin.hpp"

#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/wintrust.hpp"

namespace talvora::plugins {
namespace {

std::wstring text_of(wchar_t const* text) {
    // A plug-in returning null reads as an empty id or name.
    return text == nullptr ? std::wstring{} : std::wstring{text};
}

} // namespace

approval authorized_file::approve(std::filesystem::path const& file,
                                  std::span<std::uint8_t const> bytes) {
    if (pki::publisher_auth::authenticate(file, bytes, false)) {
        return approval::publisher_signature;
    }
    // With quiet false, verify_trust raises on failure, so reaching the return means the code
    // signature held.
    pki::verify_trust(file, bytes, false);
    return approval::code_signature;
}

// Both routines are bound before initialisation runs, so a library without a cleanup export is
// never initialised.
initialization_binding::initialization_binding(dll_holder const& library)
    : cleanup_{get_routine<decltype(talvora_cleanup_plugin)>(library, "talvora_cleanup_plugin")},
      context_{get_routine<decltype(talvora_initialize_plugin)>(library,
                                                                "talvora_initialize_plugin")()} {}

initialization_binding::~initialization_binding() {
    // call_releasing drops any error the cleanup reports, since a destructor cannot raise.
    cleanup_.call_releasing(context_);
}

plugin_holder plugin_holder::bind(dll_holder library, approval approved_by) {
    auto id = get_routine<decltype(talvora_get_plugin_id)>(library, "talvora_get_plugin_id");
    auto name = get_routine<decltype(talvora_get_plugin_name)>(library, "talvora_get_plugin_name");
    // Made after both identity routines are bound, so a missing identity export raises before the
    // plug-in's initialisation runs.
    auto initialization = std::make_unique<initialization_binding const>(library);
    return {std::move(library), std::move(id), std::move(name), std::move(initialization),
            approved_by};
}

std::wstring plugin_holder::id() const {
    return text_of(id_());
}

std::wstring plugin_holder::name() const {
    return text_of(name_());
}

} // namespace talvora::plugins
