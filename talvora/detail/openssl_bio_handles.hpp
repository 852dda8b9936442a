#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/bio.h>

// Owners of OpenSSL I/O objects.
namespace talvora::detail {

using bio_ptr = std::unique_ptr<BIO, c_deleter<BIO_free_all>>;

} // namespace talvora::detail
