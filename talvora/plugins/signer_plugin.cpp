/*
 * Binds a signer plug-in's four routines and calls them with paths converted to wide strings. The
 * file signer is made by the first sign_file call and then reused.
 */
#include "talvora/plugins/signer_plugin.hpp"

#include "talvora/utils/utf.hpp"

namespace talvora::plugins {
namespace {

// Paths cross the boundary as wide strings; one that is not UTF-8 cannot be given exactly
// and is refused.
std::wstring wide_path(std::filesystem::path const& file) {
    return utils::utf8_to_wide(file.native());
}

} // namespace

void signer_factory_plugin_and_signer::sign(std::filesystem::path const& file) const {
    // The temporary wide string lives until the call returns, so the pointer stays valid during
    // it.
    sign_(handle_, wide_path(file).c_str());
}

signer_plugin signer_plugin::bind(plugin_holder common) {
    auto const& library = common.library();
    auto create =
        get_routine<decltype(talvora_create_file_signer)>(library, "talvora_create_file_signer");
    auto destroy =
        get_routine<decltype(talvora_destroy_file_signer)>(library, "talvora_destroy_file_signer");
    auto can_sign = get_routine<decltype(talvora_signer_can_sign_file)>(
        library, "talvora_signer_can_sign_file");
    auto sign =
        get_routine<decltype(talvora_signer_sign_file)>(library, "talvora_signer_sign_file");
    return {std::move(common), std::move(create), std::move(destroy), std::move(can_sign),
            std::move(sign)};
}

std::vector<signer_plugin>
signer_plugin::load_all(std::vector<std::filesystem::path> const& folders) {
    // bind converts to the plugin_binder function, so load_plugins applies it to each loaded
    // candidate.
    return load_plugins<signer_plugin>(signer_extension, &signer_plugin::bind, folders);
}

bool signer_plugin::can_sign_file(std::filesystem::path const& file) const {
    // Any nonzero answer counts as yes.
    return can_sign_(wide_path(file).c_str()) != 0;
}

void signer_plugin::sign_file(std::filesystem::path const& file) {
    // The signer is made at the first call; if making it raises, signer_ stays empty and the next
    // call tries again.
    if (!signer_) {
        signer_ = std::make_unique<signer_factory_plugin_and_signer const>(create_, destroy_, sign_,
                                                                           common_.context());
    }
    signer_->sign(file);
}

} // namespace talvora::plugins
