/*
 * Gathers in one header the unique_ptr aliases that pair each OpenSSL type with the OpenSSL call
 * that frees it, so an object is released through that call when its owner leaves scope. Each
 * alias owns at most one object, and release() hands it back to manual handling.
 */
#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Owners of OpenSSL objects, one alias per type. Never free these by hand.
namespace talvora::detail {

// Frees the stack and every certificate it holds; sk_X509_free alone would free only the stack and
// leave the certificates allocated.
inline void free_x509_stack(STACK_OF(X509) * stack) noexcept {
    sk_X509_pop_free(stack, X509_free);
}
// Memory OpenSSL allocated for the caller goes back through OPENSSL_free, which uses whatever
// allocator OpenSSL was set up with rather than plain free.
inline void free_openssl_string(char* text) noexcept {
    OPENSSL_free(text);
}

using asn1_object_ptr = std::unique_ptr<ASN1_OBJECT, c_deleter<ASN1_OBJECT_free>>;
using bio_ptr = std::unique_ptr<BIO, c_deleter<BIO_free_all>>;
using bignum_ptr = std::unique_ptr<BIGNUM, c_deleter<BN_free>>;
using cms_ptr = std::unique_ptr<CMS_ContentInfo, c_deleter<CMS_ContentInfo_free>>;
using evp_cipher_ptr = std::unique_ptr<EVP_CIPHER, c_deleter<EVP_CIPHER_free>>;
using evp_md_ptr = std::unique_ptr<EVP_MD, c_deleter<EVP_MD_free>>;
using evp_md_ctx_ptr = std::unique_ptr<EVP_MD_CTX, c_deleter<EVP_MD_CTX_free>>;
using evp_pkey_ptr = std::unique_ptr<EVP_PKEY, c_deleter<EVP_PKEY_free>>;
using evp_pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, c_deleter<EVP_PKEY_CTX_free>>;
using openssl_string_ptr = std::unique_ptr<char, c_deleter<free_openssl_string>>;
using pkcs12_ptr = std::unique_ptr<PKCS12, c_deleter<PKCS12_free>>;
using x509_ptr = std::unique_ptr<X509, c_deleter<X509_free>>;
using x509_crl_ptr = std::unique_ptr<X509_CRL, c_deleter<X509_CRL_free>>;
using x509_name_ptr = std::unique_ptr<X509_NAME, c_deleter<X509_NAME_free>>;
using x509_stack_ptr = std::unique_ptr<STACK_OF(X509), c_deleter<free_x509_stack>>;
using x509_store_ptr = std::unique_ptr<X509_STORE, c_deleter<X509_STORE_free>>;
using x509_store_ctx_ptr = std::unique_ptr<X509_STORE_CTX, c_deleter<X509_STORE_CTX_free>>;

} // namespace talvora::detail
