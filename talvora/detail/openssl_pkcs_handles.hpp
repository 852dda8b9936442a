#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

// Owners of the PKCS#8 and PKCS#12 containers keys travel in, and of the parameters of
// their password-based encryption.
namespace talvora::detail {

inline void free_pkcs7_stack(STACK_OF(PKCS7) * stack) noexcept {
    sk_PKCS7_pop_free(stack, PKCS7_free);
}

inline void free_safebag_stack(STACK_OF(PKCS12_SAFEBAG) * stack) noexcept {
    sk_PKCS12_SAFEBAG_pop_free(stack, PKCS12_SAFEBAG_free);
}

using pkcs12_ptr = std::unique_ptr<PKCS12, c_deleter<PKCS12_free>>;
using pkcs8_ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, c_deleter<PKCS8_PRIV_KEY_INFO_free>>;
// An encrypted PKCS#8 key.
using x509_sig_ptr = std::unique_ptr<X509_SIG, c_deleter<X509_SIG_free>>;
// The parts of a PKCS#12 file's contents, and the bags one part holds.
using pkcs7_stack_ptr = std::unique_ptr<STACK_OF(PKCS7), c_deleter<free_pkcs7_stack>>;
using safebag_stack_ptr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), c_deleter<free_safebag_stack>>;
using pbe_param_ptr = std::unique_ptr<PBEPARAM, c_deleter<PBEPARAM_free>>;
using pbe2_param_ptr = std::unique_ptr<PBE2PARAM, c_deleter<PBE2PARAM_free>>;
using pbkdf2_param_ptr = std::unique_ptr<PBKDF2PARAM, c_deleter<PBKDF2PARAM_free>>;
using scrypt_params_ptr = std::unique_ptr<SCRYPT_PARAMS, c_deleter<SCRYPT_PARAMS_free>>;

} // namespace talvora::detail
