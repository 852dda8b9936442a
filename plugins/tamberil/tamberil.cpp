// tamberil: the signer plug-in with which a publisher approves plug-in files. Handed plug-in
// libraries, it writes beside each the approval file the plug-in host checks before loading
// one (talvora/plugins/approval_signer.hpp).

#include "talvora/plugins/approval_signer.hpp"
#include "talvora/plugins/plugin_boundary.hpp"
#include "talvora/plugins/plugin_file_check.hpp"
#include "talvora/plugins/plugin_interface.hpp"
#include "talvora/utils/utf.hpp"

#include <filesystem>
#include <memory>

namespace {

using talvora::plugins::approval_signer;
using talvora::plugins::guarded_export;

std::filesystem::path path_of(wchar_t const* path) {
    return talvora::utils::wide_to_utf8(path);
}

approval_signer const& signer_of(talvora_file_signer_handle handle) {
    return *static_cast<approval_signer const*>(handle);
}

} // namespace

extern "C" {

wchar_t const* talvora_get_plugin_id() {
    return L"63A8C381-F8F2-441e-89A3-427604D2CA7D";
}

wchar_t const* talvora_get_plugin_name() {
    return L"Talvora Plug-In approval signer";
}

talvora_plugin_context talvora_initialize_plugin() {
    return nullptr;
}

void talvora_cleanup_plugin(talvora_plugin_context) {}

talvora_file_signer_handle talvora_create_file_signer(talvora_plugin_context) {
    return guarded_export([]() -> talvora_file_signer_handle {
        return std::make_unique<approval_signer>().release();
    });
}

void talvora_destroy_file_signer(talvora_plugin_context, talvora_file_signer_handle handle) {
    std::unique_ptr<approval_signer const> const owned{static_cast<approval_signer*>(handle)};
}

// Whether the file is a plug-in, read from its exported symbols: the file is not loaded, so
// none of its code runs before it is approved.
unsigned char talvora_signer_can_sign_file(wchar_t const* path) {
    try {
        return talvora::plugins::is_plugin_file(path_of(path)) ? 1 : 0;
    } catch (...) {
        return 0; // this export answers, it never fails
    }
}

void talvora_signer_sign_file(talvora_file_signer_handle handle, wchar_t const* path) {
    guarded_export([&] { signer_of(handle).sign(path_of(path)); });
}
}
