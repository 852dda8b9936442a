#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/param_build.h>
#include <openssl/params.h>

// Owners of OpenSSL parameter lists and their builders.
namespace talvora::detail {

using param_bld_ptr = std::unique_ptr<OSSL_PARAM_BLD, c_deleter<OSSL_PARAM_BLD_free>>;
using params_ptr = std::unique_ptr<OSSL_PARAM, c_deleter<OSSL_PARAM_free>>;

} // namespace talvora::detail
