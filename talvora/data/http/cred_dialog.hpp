#pragma once

#include "talvora/data/http/client_cred_target.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace talvora::data::http {

// What the user is asked for: credentials for `target_name`, with an optional message and
// caption (empty means the prompt's own), for the server, realm and scheme of `challenge`.
struct credentials_request {
    std::wstring target_name;
    std::wstring message;
    std::wstring caption;
    auth_challenge challenge;
};

// Asks the user for a user name and a password and writes them into the buffers; returns 0,
// or the error code (1223 when the user cancels). Each program installs its own: a dialog,
// a terminal prompt.
using credentials_prompt = std::function<std::uint32_t(
    credentials_request const& request, credential_chars& user_name, credential_chars& password)>;

// Installs `prompt` for the whole process and returns the one it replaces.
credentials_prompt set_credentials_prompt(credentials_prompt prompt);

// The credentials dialog of requests: asks through the installed prompt. A result other
// than 0 (a cancel too, and 1223 when no prompt is installed) raises "Error querying
// username and password" with that result as the code.
class default_http_client_cred_dialog {
public:
    explicit default_http_client_cred_dialog(std::wstring target_name, std::wstring message = {},
                                             std::wstring caption = {});

    void operator()(auth_challenge const& challenge, credential_chars& user_name,
                    credential_chars& password) const;

private:
    credentials_request request_;
};

} // namespace talvora::data::http
