// Timestamp replies come from the network and from archives anyone can edit, so any bytes
// must either decode or raise one of our errors: no crash, no other exception, no read out of
// bounds. Reading the same bytes as a stream, in chunks whose size the input chooses, must
// give the same result as reading them from memory.

#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <string>

using talvora::octet_buffer;
using talvora::winapi_error;
using talvora::asn1::decode_time_stamp_resp;
using talvora::asn1::stream_source;
using talvora::asn1::time_stamp_resp;

namespace {

// The decoded reply, or empty when the bytes are refused. Our errors are the only failures
// allowed; anything else escapes and stops the fuzzer.
template <class Decode>
std::optional<time_stamp_resp> decode_or_refuse(Decode&& decode) {
    try {
        return decode();
    } catch (winapi_error const&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    octet_buffer const reply{std::span<std::uint8_t const>{data, size}};
    auto const from_memory = decode_or_refuse([&reply] { return decode_time_stamp_resp(reply); });

    std::istringstream in{std::string{reply.as_chars()}};
    stream_source source{in, nullptr, {}, 1 + size % 61};
    auto const from_stream = decode_or_refuse([&source] { return decode_time_stamp_resp(source); });

    if (from_memory != from_stream) {
        std::abort();
    }
    return 0;
}
