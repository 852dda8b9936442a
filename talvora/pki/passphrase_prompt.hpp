#pragma once

#include "talvora/utils/secret_buffer.hpp"

#include <functional>
#include <string>

namespace talvora::pki {

// What unlocks the key: the passphrase of a key file, or the PIN of the token holding it.
enum class secret_kind { key_passphrase, token_pin };

// What a token said about its PIN before the user is asked.
enum class pin_warning {
    none,
    count_low, // a wrong PIN was entered since the last right one
    final_try, // one more wrong PIN locks the token
};

// What the user is asked to unlock.
struct passphrase_request {
    std::wstring certificate_name; // display name of the certificate whose key is locked
    std::wstring thumbprint;
    secret_kind kind = secret_kind::key_passphrase;
    std::wstring token_label{}; // the token holding the key, for a PIN
    pin_warning warning = pin_warning::none;
};

// Asks the user for the passphrase of a private key or the PIN of its token: fills `passphrase` and
// returns true, or returns false when the user declines. Each program installs its own (a dialog, a
// terminal prompt, a file or variable for scripts).
using passphrase_prompt =
    std::function<bool(passphrase_request const& request, utils::secret_buffer& passphrase)>;

// Installs `prompt` for the whole process and returns the one it replaces. Without one,
// locked keys cannot be unlocked. A process that installs a prompt is kept out of core
// dumps from then on. The prompt may raise an error of its own (a passphrase file that
// cannot be read, say); it reaches the caller that wanted the key.
passphrase_prompt set_passphrase_prompt(passphrase_prompt prompt);

// What the user should know before typing a PIN the token warned about; empty for none.
std::wstring pin_warning_text(pin_warning warning);

// Asks through the installed prompt; false when none is installed or the user declined.
bool ask_passphrase(passphrase_request const& request, utils::secret_buffer& passphrase);

} // namespace talvora::pki
