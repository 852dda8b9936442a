// quendal: the signer plug-in that signs every file handed to it through the signing
// wizard. The certificate is chosen once per batch and offered first in each file's wizard
// (talvora/plugins/wizard_signer.hpp); the wizard writes the file's code signature.

#include "talvora/plugins/plugin_boundary.hpp"
#include "talvora/plugins/plugin_interface.hpp"
#include "talvora/plugins/wizard_signer.hpp"
#include "talvora/utils/utf.hpp"

#include <filesystem>
#include <memory>

namespace {

using talvora::plugins::guarded_export;
using talvora::plugins::wizard_signer;

std::filesystem::path path_of(wchar_t const* path) {
    return talvora::utils::wide_to_utf8(path);
}

wizard_signer const& signer_of(talvora_file_signer_handle handle) {
    return *static_cast<wizard_signer const*>(handle);
}

} // namespace

extern "C" {

wchar_t const* talvora_get_plugin_id() {
    return L"5D76B1E6-B36C-4d85-8EEC-581EFD8D478F";
}

wchar_t const* talvora_get_plugin_name() {
    return L"Talvora CryptUI-based file signer";
}

talvora_plugin_context talvora_initialize_plugin() {
    return nullptr;
}

void talvora_cleanup_plugin(talvora_plugin_context) {}

talvora_file_signer_handle talvora_create_file_signer(talvora_plugin_context) {
    return guarded_export(
        []() -> talvora_file_signer_handle { return std::make_unique<wizard_signer>().release(); });
}

void talvora_destroy_file_signer(talvora_plugin_context, talvora_file_signer_handle handle) {
    std::unique_ptr<wizard_signer const> const owned{static_cast<wizard_signer*>(handle)};
}

unsigned char talvora_signer_can_sign_file(wchar_t const*) {
    return 1;
}

void talvora_signer_sign_file(talvora_file_signer_handle handle, wchar_t const* path) {
    guarded_export([&] { signer_of(handle).sign(path_of(path)); });
}
}
