#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

// Owners of the PKCS#8 and PKCS#12 containers keys travel in.
namespace talvora::detail {

using pkcs12_ptr = std::unique_ptr<PKCS12, c_deleter<PKCS12_free>>;
using pkcs8_ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, c_deleter<PKCS8_PRIV_KEY_INFO_free>>;
// An encrypted PKCS#8 key.
using x509_sig_ptr = std::unique_ptr<X509_SIG, c_deleter<X509_SIG_free>>;

} // namespace talvora::detail
