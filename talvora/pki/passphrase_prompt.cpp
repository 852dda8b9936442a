#include "talvora/pki/passphrase_prompt.hpp"

#include "talvora/process_hook.hpp"
#include "talvora/utils/secret_protection.hpp"

namespace talvora::pki {
namespace {

process_hook<passphrase_prompt>& installed_prompt() {
    static process_hook<passphrase_prompt> hook;
    return hook;
}

} // namespace

passphrase_prompt set_passphrase_prompt(passphrase_prompt prompt) {
    if (prompt) {
        utils::disable_core_dumps();
    }
    return installed_prompt().set(std::move(prompt));
}

bool ask_passphrase(passphrase_request const& request, utils::secret_buffer& passphrase) {
    auto const prompt = installed_prompt().get();
    return prompt && prompt(request, passphrase);
}

} // namespace talvora::pki
