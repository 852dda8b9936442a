#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/x509v3.h>

// Owners of the decoded forms of X.509 certificate extensions.
namespace talvora::detail {

using extended_key_usage_ptr =
    std::unique_ptr<EXTENDED_KEY_USAGE, c_deleter<EXTENDED_KEY_USAGE_free>>;
using general_names_ptr = std::unique_ptr<GENERAL_NAMES, c_deleter<GENERAL_NAMES_free>>;

} // namespace talvora::detail
