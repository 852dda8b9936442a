#pragma once

// A CMS SignedData taken apart around its certificates, so that the certificates can be
// parsed (or found already parsed) on their own and the rest decoded without them.

#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talvora::asn1 {

struct signed_data_apart {
    // The SignedData encoded again with its certificates [0] left out and every other
    // member as it was.
    octet_buffer without_certificates;
    // The encoding of each certificate of the set, in order.
    std::vector<std::span<std::uint8_t const>> certificates;
};

// Splits a SignedData's encoding when it is plain enough for the parts to mean the same as
// the whole: one SEQUENCE with nothing after it, every element down to the certificates
// with a definite length, exactly one certificates [0] as the fourth member, and nothing
// in it but plain certificates (SEQUENCEs). Anything else gives nullopt, and the caller
// takes the message whole; malformed octets raise decoding_error. The spans point into
// `signed_data`.
std::optional<signed_data_apart> split_certificates(std::span<std::uint8_t const> signed_data);

} // namespace talvora::asn1
