#pragma once

#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <p11-kit/pkcs11.h>
#include <string>

namespace talvora::pki::tokens {

// What a token's answer means to the user: the system's code and a sentence that says it
// (a wrong PIN, a locked token, a removed token, ...).
struct token_failure {
    std::uint32_t code;
    std::wstring details;
};
token_failure failure_of(CK_RV result);

// Raises `message` with the code and sentence for the token's answer.
[[noreturn]] void raise_token_failure(localisation::catalogue_message const& message, CK_RV result);

// Checks a token call: anything but CKR_OK raises as above.
void check_token(CK_RV result, localisation::catalogue_message const& message);

} // namespace talvora::pki::tokens
