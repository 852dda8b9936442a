// Timestamp replies come from the network: the PDF signer's reader must take any bytes and
// either read them or raise its parse error (or the signed message's), nothing else.

#include "talvora/error/exceptions.hpp"
#include "talvora/pki/tsp/response.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    talvora::octet_buffer const reply{std::span<std::uint8_t const>{data, size}};
    try {
        auto const read = talvora::pki::tsp::tsa_response_reader(reply);
        if (!read || read->token.size() > size) {
            std::abort();
        }
    } catch (talvora::winapi_error const&) {
        // A malformed reply: reported, as it should be.
    }
    return 0;
}
