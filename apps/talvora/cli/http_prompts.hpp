#pragma once

namespace talvora::cli {

// Lets the HTTP client ask on the terminal: a user name and a hidden password when an
// authority answers 401, and whether to try a failed request again.
void install_http_prompts();

} // namespace talvora::cli
