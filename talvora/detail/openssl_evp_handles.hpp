#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>
#include <new>
#include <utility>

#include <openssl/evp.h>

// Owners of OpenSSL's EVP objects: digests, ciphers, keys and their contexts.
namespace talvora::detail {

using evp_cipher_ptr = std::unique_ptr<EVP_CIPHER, c_deleter<EVP_CIPHER_free>>;
using evp_md_ptr = std::unique_ptr<EVP_MD, c_deleter<EVP_MD_free>>;
using evp_md_ctx_ptr = std::unique_ptr<EVP_MD_CTX, c_deleter<EVP_MD_CTX_free>>;
using evp_pkey_ptr = std::unique_ptr<EVP_PKEY, c_deleter<EVP_PKEY_free>>;
using evp_pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, c_deleter<EVP_PKEY_CTX_free>>;

// One more owner of a key OpenSSL counts references to; empty when the count cannot be
// raised. The count is not part of the key's value, hence the const argument.
inline evp_pkey_ptr new_reference(EVP_PKEY const* key) noexcept {
    auto* const counted = const_cast<EVP_PKEY*>(key);
    return evp_pkey_ptr{counted != nullptr && EVP_PKEY_up_ref(counted) == 1 ? counted : nullptr};
}

// A shared holder that owns one more reference to the key; empty for none. Raises
// std::bad_alloc, as making the holder can, when OpenSSL cannot count the reference.
inline std::shared_ptr<EVP_PKEY const> share(EVP_PKEY const* key) {
    if (key == nullptr) {
        return {};
    }
    auto owner = new_reference(key);
    if (!owner) {
        throw std::bad_alloc{};
    }
    return std::shared_ptr<EVP_PKEY const>{std::move(owner)};
}

} // namespace talvora::detail
