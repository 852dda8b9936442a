#pragma once

#include "cli/arguments.hpp"

namespace talvora::cli {

// Lets the HTTP client ask when an authority answers 401: the user name from --tsa-user or
// a visible terminal prompt, the password from the password options (a file or a variable)
// or a hidden terminal prompt. A failed request may be tried again after a question on the
// terminal; without a terminal it is not.
void install_http_prompts(parsed_arguments const& arguments);

} // namespace talvora::cli
