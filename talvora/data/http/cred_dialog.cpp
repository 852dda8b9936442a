/*
 * Keeps one process-wide credentials prompt and asks through it. set_credentials_prompt swaps the
 * prompt in a process_hook; each call of default_http_client_cred_dialog reads the current prompt,
 * passes a copy of its stored request with the challenge filled in, and turns any nonzero result
 * into a winapi_error.
 */
#include "talvora/data/http/cred_dialog.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/process_hook.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message error_querying_credentials{
    {.sorvane = 114, .dormisk = 140}, L"Error querying username and password"};

process_hook<credentials_prompt>& installed_prompt() {
    // A function-local static, created on first use and shared by every dialog.
    static process_hook<credentials_prompt> hook;
    return hook;
}

} // namespace

credentials_prompt set_credentials_prompt(credentials_prompt prompt) {
    return installed_prompt().set(std::move(prompt));
}

default_http_client_cred_dialog::default_http_client_cred_dialog(std::wstring target_name,
                                                                 std::wstring message,
                                                                 std::wstring caption)
    : request_{std::move(target_name), std::move(message), std::move(caption), {}} {}

void default_http_client_cred_dialog::operator()(auth_challenge const& challenge,
                                                 credential_chars& user_name,
                                                 credential_chars& password) const {
    // Fetched on each call, so a prompt installed after the dialog was built is still used.
    auto const prompt = installed_prompt().get();
    // A copy keeps request_ unchanged, which lets operator() stay const and the dialog be asked
    // again.
    auto request = request_;
    request.challenge = challenge;
    std::uint32_t const result =
        prompt ? prompt(request, user_name, password) : error_code::cancelled;
    if (result != 0) {
        throw winapi_error{localisation::translate(error_querying_credentials), result};
    }
}

} // namespace talvora::data::http
