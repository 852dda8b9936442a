#pragma once

// Password-based encryption lets the file choose how much work deriving its key takes. A
// file from outside could ask for billions of iterations and keep the program busy for
// hours, so the work a file asks for is checked before any key is derived.

#include <cstdint>

#include <openssl/pkcs12.h>
#include <openssl/types.h>

namespace talvora::pki {

// Far above what any tool writes (a few thousand to a few hundred thousand), and still
// seconds of work.
inline constexpr std::uint64_t max_key_derivation_iterations = 10'000'000;

// Whether the key derivation that `algorithm` (a PBES1, PBES2 or PKCS#12 PBE identifier
// with its parameters) asks for is within the limits. Parameters that do not decode are
// left to the decryption, which refuses them.
bool derivation_within_limits(X509_ALGOR const* algorithm);

// Whether every key derivation of the PKCS#12 file is within the limits: its MAC's, its
// encrypted contents', and those of the shrouded keys they hold (the contents are
// decrypted with the password to reach those).
bool pkcs12_derivations_within_limits(PKCS12 const* bundle, char const* password, int length);

} // namespace talvora::pki
