#pragma once

#include "talvora/pki/utils/verification_results.hpp"

#include <memory>
#include <optional>

#include <openssl/cms.h>

namespace talvora::pki {

// The timestamp a CMS signer carries in its unsigned attribute id-aa-timeStampToken, checked
// against the signer's signature value (see check_timestamp_token); null when it carries
// none. A token that cannot be read or checked gives an invalid result, never an error.
std::shared_ptr<timestamp_verification_result> embedded_timestamp(CMS_SignerInfo* signer);

// The point in time of a timestamp's calendar time; none when it has no valid one.
std::optional<time_point> time_point_of(timestamp_time const& time);

} // namespace talvora::pki
