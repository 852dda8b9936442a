/*
 * Hands a file to every signer plug-in that accepts it, and fails only when none does.
 */
#include "talvora/plugins/pluggable_signer.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

namespace talvora::plugins {
namespace {

constexpr localisation::catalogue_message error_signing_file{{.sorvane = 110},
                                                             L"Error signing file"};

} // namespace

void pluggable_signer::sign(std::filesystem::path const& file) {
    bool signed_by_one = false;
    for (auto& plugin : plugins_) {
        // A plug-in that raises ends the loop. Later plug-ins do not sign, and whatever earlier
        // ones signed stays signed.
        if (plugin.can_sign_file(file)) {
            plugin.sign_file(file);
            signed_by_one = true;
        }
    }
    if (!signed_by_one) {
        throw winapi_error{localisation::translate(error_signing_file), error_code::not_supported};
    }
}

} // namespace talvora::plugins
