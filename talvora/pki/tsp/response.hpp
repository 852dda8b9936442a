#pragma once

#include "talvora/data/http/result_stream.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/crypt_message.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The PDF signer's reading of a timestamp reply: a small streaming reader that takes what
// it needs from the reply as it arrives, without the ASN.1 library's structure decoder (its
// object identifiers and bit strings are decoded by the library's base types).
namespace talvora::pki::tsp {

struct tsa_response_data {
    std::int32_t total_length = -1;          // of the TimeStampResp contents; -1 indefinite
    std::int32_t status = -1;                // PKIStatus; -1 until read
    std::int32_t failure_information = -1;   // failInfo as an unsigned number; -1 when absent
    std::uint32_t failure_bits = 0;          // the named bits of failInfo (bit k = failInfo's k)
    std::wstring status_text;                // the last UTF8String of statusString
    octet_buffer token;                      // the reply from the token's first octet to its end
    std::vector<std::uint32_t> content_type; // the token's contentType
    std::optional<crypto_message> signed_message; // the token's [0] content, opened
};

// Reads a reply from the stream. Malformed items raise "Error parsing TSA response" with
// code 13, running out of octets with code 1359, text that is not UTF-8 with 1113.
std::shared_ptr<tsa_response_data> tsa_response_reader(data::http::result_stream& stream);

// The same over octets at hand.
std::shared_ptr<tsa_response_data> tsa_response_reader(octet_buffer const& reply);

} // namespace talvora::pki::tsp
