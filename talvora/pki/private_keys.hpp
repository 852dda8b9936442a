#pragma once

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/localisation/translate.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Private keys of the user's certificates, kept in the "My" store folder as encrypted
// PKCS#8 (AES-256-CBC, key derived with PBKDF2-HMAC-SHA256), file mode 0600. A key is
// never written in the clear. Unlocked keys stay in memory only while a context uses them,
// and every copy of a key or passphrase is wiped when it goes. A process that stores or
// unlocks a key is protected as utils::protect_key_material says from then on.
namespace talvora::pki::private_keys {

// The key file of the certificate with this thumbprint.
std::filesystem::path file_for(std::wstring_view thumbprint);

bool exists(std::wstring_view thumbprint);

// Encrypts `key` with `passphrase` (which must not be empty) into the key file; fails with
// `failure`.
void store(std::wstring_view thumbprint, EVP_PKEY const& key, std::string_view passphrase,
           localisation::catalogue_message const& failure);

// The unlocked key when some context still holds it; empty otherwise.
std::shared_ptr<EVP_PKEY const> unlocked(std::wstring_view thumbprint);

// Decrypts the key file. A wrong passphrase fails with `failure` and code 86 ("The
// passphrase is not correct."), a missing key file with CRYPT_E_NO_KEY_PROPERTY, one that
// cannot be read with the system's code, a damaged one with CRYPT_E_ASN1_ERROR; the file
// is not touched. The key stays unlocked for others
// as long as the result lives.
std::shared_ptr<EVP_PKEY const> unlock(std::wstring_view thumbprint, std::string_view passphrase,
                                       localisation::catalogue_message const& failure);

// Deletes the key file; a missing file is not an error.
void remove(std::wstring_view thumbprint);

} // namespace talvora::pki::private_keys
