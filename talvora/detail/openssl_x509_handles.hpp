#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>
#include <new>
#include <utility>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

// Owners of OpenSSL's X.509 objects: certificates, names, revocation lists, stores and the
// parts certificates are made of.
namespace talvora::detail {

inline void free_x509_stack(STACK_OF(X509) * stack) noexcept {
    sk_X509_pop_free(stack, X509_free);
}

using x509_ptr = std::unique_ptr<X509, c_deleter<X509_free>>;
using x509_algor_ptr = std::unique_ptr<X509_ALGOR, c_deleter<X509_ALGOR_free>>;
using x509_attribute_ptr = std::unique_ptr<X509_ATTRIBUTE, c_deleter<X509_ATTRIBUTE_free>>;
using x509_crl_ptr = std::unique_ptr<X509_CRL, c_deleter<X509_CRL_free>>;
using x509_extension_ptr = std::unique_ptr<X509_EXTENSION, c_deleter<X509_EXTENSION_free>>;
using x509_name_ptr = std::unique_ptr<X509_NAME, c_deleter<X509_NAME_free>>;
using x509_revoked_ptr = std::unique_ptr<X509_REVOKED, c_deleter<X509_REVOKED_free>>;
using x509_stack_ptr = std::unique_ptr<STACK_OF(X509), c_deleter<free_x509_stack>>;
using x509_store_ptr = std::unique_ptr<X509_STORE, c_deleter<X509_STORE_free>>;
using x509_store_ctx_ptr = std::unique_ptr<X509_STORE_CTX, c_deleter<X509_STORE_CTX_free>>;

// One more owner of a certificate OpenSSL counts references to; empty when the count
// cannot be raised. The count is not part of the certificate's value, hence the const
// argument.
inline x509_ptr new_reference(X509 const* x509) noexcept {
    auto* const counted = const_cast<X509*>(x509);
    return x509_ptr{counted != nullptr && X509_up_ref(counted) == 1 ? counted : nullptr};
}

// A shared holder that owns one more reference to the certificate; empty for none. Raises
// std::bad_alloc, as making the holder can, when OpenSSL cannot count the reference.
inline std::shared_ptr<X509 const> share(X509 const* x509) {
    if (x509 == nullptr) {
        return {};
    }
    auto owner = new_reference(x509);
    if (!owner) {
        throw std::bad_alloc{};
    }
    return std::shared_ptr<X509 const>{std::move(owner)};
}

// Hands the certificate to the stack, which then owns it. False, with the certificate
// released, when it is empty or the stack cannot grow.
inline bool push(STACK_OF(X509) * stack, x509_ptr x509) noexcept {
    if (!x509 || sk_X509_push(stack, x509.get()) == 0) {
        return false;
    }
    x509.release();
    return true;
}

} // namespace talvora::detail
