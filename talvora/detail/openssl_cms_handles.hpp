#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/cms.h>

// Owners of OpenSSL CMS messages.
namespace talvora::detail {

using cms_ptr = std::unique_ptr<CMS_ContentInfo, c_deleter<CMS_ContentInfo_free>>;

} // namespace talvora::detail
