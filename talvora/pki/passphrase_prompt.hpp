#pragma once

#include "talvora/utils/secret_buffer.hpp"

#include <functional>
#include <string>

namespace talvora::pki {

// What the user is asked to unlock.
struct passphrase_request {
    std::wstring certificate_name; // display name of the certificate whose key is locked
    std::wstring thumbprint;
};

// Asks the user for the passphrase of a private key: fills `passphrase` and returns true,
// or returns false when the user declines. Each program installs its own (a dialog, a
// terminal prompt, a file or variable for scripts).
using passphrase_prompt =
    std::function<bool(passphrase_request const& request, utils::secret_buffer& passphrase)>;

// Installs `prompt` for the whole process and returns the one it replaces. Without one,
// locked keys cannot be unlocked. A process that installs a prompt is kept out of core
// dumps from then on. The prompt may raise an error of its own (a passphrase file that
// cannot be read, say); it reaches the caller that wanted the key.
passphrase_prompt set_passphrase_prompt(passphrase_prompt prompt);

// Asks through the installed prompt; false when none is installed or the user declined.
bool ask_passphrase(passphrase_request const& request, utils::secret_buffer& passphrase);

} // namespace talvora::pki
