#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace talvora::pdf::checking {

// The verdict on one detached CMS signature of a PDF file and its embedded timestamp.
struct cms_verdict {
    std::string digest; // the signer's digest algorithm ("SHA-1", "SHA-256", ...)
    std::shared_ptr<pki::signature_verification_result> signature;
    // The token in the signer's unsigned attribute id-aa-timeStampToken; null when none.
    std::shared_ptr<pki::timestamp_verification_result> timestamp;
};

// Checks `der` (the signature, zero padding after it allowed) over the bytes of `ranges`
// (offset, length, offset, length) of `source`: the signer's digest of those bytes, its
// signature value with the certificate the message carries (or one of the user's stores),
// and the embedded timestamp over the signature value. A valid signature with a valid
// timestamp are linked to each other; whether the signer is trusted is left to the caller.
cms_verdict check_cms_signature(byte_source const& source,
                                std::array<std::uint64_t, 4> const& ranges, std::string const& der);

} // namespace talvora::pdf::checking
