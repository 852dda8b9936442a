/*
 * Holds the process's single passphrase prompt and routes requests to it, and turns a token's PIN
 * warning into a translated message.
 */
#include "talvora/pki/passphrase_prompt.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/process_hook.hpp"
#include "talvora/utils/secret_protection.hpp"

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message pin_count_low{
    localisation::uncatalogued,
    L"A wrong PIN was entered before: the token locks itself after a few more wrong tries."};
constexpr localisation::catalogue_message pin_final_try{
    localisation::uncatalogued, L"This is the last try: one more wrong PIN locks the token."};

// A function-local static, so the single hook is created on first use and shared by every caller
// in the process.
process_hook<passphrase_prompt>& installed_prompt() {
    static process_hook<passphrase_prompt> hook;
    return hook;
}

} // namespace

passphrase_prompt set_passphrase_prompt(passphrase_prompt prompt) {
    // Core dumps are turned off before the prompt is installed, so no passphrase it returns later
    // can end up in a dump. Installing an empty prompt leaves them as they were.
    if (prompt) {
        utils::disable_core_dumps();
    }
    return installed_prompt().set(std::move(prompt));
}

std::wstring pin_warning_text(pin_warning warning) {
    switch (warning) {
    case pin_warning::count_low:
        return localisation::translate(pin_count_low);
    case pin_warning::final_try:
        return localisation::translate(pin_final_try);
    // `none`, like any value outside the enumeration, gives an empty string.
    case pin_warning::none:
        break;
    }
    return {};
}

bool ask_passphrase(passphrase_request const& request, utils::secret_buffer& passphrase) {
    auto const prompt = installed_prompt().get();
    return prompt && prompt(request, passphrase);
}

} // namespace talvora::pki
