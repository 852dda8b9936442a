#pragma once

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace talvora::pki {

// Hash algorithms, numbered as the rest of the system stores and passes them.
enum class hash_algorithm : std::uint32_t {
    md5 = 0x8003,
    sha1 = 0x8004,
    sha256 = 0x800C,
};

// The provider behind a context: its name, the card reader it uses (empty for keys kept
// in files) and, for a private-key context, the unlocked signing key.
struct provider {
    std::wstring name;
    std::wstring reader;
    std::shared_ptr<EVP_PKEY const> signing_key; // empty unless the context can sign
};

using csp_holder = std::shared_ptr<provider const>;
// A public key imported into a context (from a certificate).
using key_holder = std::shared_ptr<EVP_PKEY const>;

// A cryptographic context: hashing always, signing when it holds a private key, and a
// public key when it was made for a certificate without one.
class csp {
public:
    csp(csp_holder provider, key_holder public_key = {})
        : provider_{std::move(provider)}, public_key_{std::move(public_key)} {}

    provider const& info() const noexcept { return *provider_; }
    csp_holder const& holder() const noexcept { return provider_; }
    key_holder const& public_key() const noexcept { return public_key_; }

private:
    csp_holder provider_;
    key_holder public_key_;
};

// The state of one running hash; copies of a `hash` share it.
struct hash_state {
    hash_algorithm algorithm;
    detail::evp_md_ctx_ptr context;
    std::optional<octet_buffer> value; // set once the value was read; no data may follow
};
using hash_holder = std::shared_ptr<hash_state>;

class hash {
public:
    hash(pki::csp owner, hash_holder state) : owner_{std::move(owner)}, state_{std::move(state)} {}

    pki::csp const& owner() const noexcept { return owner_; }
    hash_algorithm algorithm() const noexcept { return state_->algorithm; }
    hash_holder const& holder() const noexcept { return state_; }

private:
    pki::csp owner_;
    hash_holder state_;
};

// The name of the provider that keeps keys in files of the user's certificate store.
inline constexpr std::wstring_view software_provider_name = L"Talvora Software Key Store";

// The default context, used for hashing. Keys here live with certificates, so there is
// no default key container that could be missing or need creating.
csp acquire();

// "Error creating hash".
hash create_hash(csp const& context, hash_algorithm algorithm);
hash sha1_hash(csp const& context);

// An independent copy of the hash's current state. "Error duplicationg hash".
hash duplicate(hash const& h);

// Feeds bytes to the hash. "Error adding data to a hash" (also after its value was read).
void add(hash const& h, std::span<std::uint8_t const> bytes);

// The hash value; no data may be added afterwards. "Error getting hash".
octet_buffer value(hash const& h);

// Signs the hash value with the private key of the hash's context (RSA PKCS#1 v1.5), the
// signature least significant byte first. "Error signing hash".
octet_buffer sign(hash const& h);

// `sign` for many hashes on one thread: OpenSSL's signing state for a key and algorithm is
// set up once and kept while the hashes to sign share them (setting it up costs 1 to 2% of
// an RSA-2048 signature, the more when several threads do it). Not for use by several
// threads at once.
class hash_signer {
public:
    octet_buffer sign(hash const& h);

private:
    std::shared_ptr<EVP_PKEY const> key_;
    hash_algorithm algorithm_{};
    detail::evp_pkey_ctx_ptr state_;
};

// Verifies a signature given least significant byte first against the hash value, with
// the public key in `public_key_blob`. Returns true or raises: "Error importing public key"
// for a bad blob, "Error verifying signature" with code NTE_BAD_SIGNATURE for a wrong
// signature.
bool verify(hash const& h, std::span<std::uint8_t const> public_key_blob,
            std::span<std::uint8_t const> signature);

// The key `verify` takes from a public key blob, for verifying many signatures with it.
// "Error importing public key" for a bad blob.
std::shared_ptr<EVP_PKEY const> import_public_key(std::span<std::uint8_t const> public_key_blob);

// As `verify`, with a key from import_public_key.
bool verify(hash const& h, EVP_PKEY const& key, std::span<std::uint8_t const> signature);

// The context's public key as a PUBLICKEYBLOB. "Error exporting public key".
octet_buffer export_public_key(csp const& context);

// Provider parameters that can be asked for.
inline constexpr std::uint32_t pp_name = 4;
inline constexpr std::uint32_t pp_smartcard_reader = 43;

// The provider's name or card reader. "Error getting CSP info".
std::wstring provider_info(csp const& context, std::uint32_t parameter);

} // namespace talvora::pki
