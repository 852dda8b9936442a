#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/crypto.h>

// Owners of memory OpenSSL allocated for the caller (texts, DER encodings).
namespace talvora::detail {

inline void free_openssl_string(char* text) noexcept {
    OPENSSL_free(text);
}

using openssl_string_ptr = std::unique_ptr<char, c_deleter<free_openssl_string>>;

} // namespace talvora::detail
