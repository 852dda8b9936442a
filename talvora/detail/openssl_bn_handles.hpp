#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/bn.h>

// Owners of OpenSSL big numbers.
namespace talvora::detail {

using bignum_ptr = std::unique_ptr<BIGNUM, c_deleter<BN_free>>;

} // namespace talvora::detail
