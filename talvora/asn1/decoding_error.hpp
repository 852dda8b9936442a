#pragma once

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/translate.hpp"

#include <cstdint>
#include <source_location>

namespace talvora::asn1 {

inline constexpr catalogue_message decoding_error_message{{.sorvane = 128},
                                                          L"Error decoding ASN1 data"};

// The one failure of the decoder: the octets are not what the declared structure says, or
// they break a limit. The source location names the check that failed.
class decoding_error : public winapi_error {
public:
    explicit decoding_error(std::source_location where = std::source_location::current())
        : winapi_error{translate(decoding_error_message), error_code::invalid_data, where} {}
};

[[noreturn]] inline void
raise_decoding_error(std::source_location where = std::source_location::current()) {
    throw decoding_error{where};
}

// What hostile input may make the decoder do. Held by the byte source, so one value governs a
// whole decode; the defaults are far beyond any timestamp reply (a few kilobytes, nested a
// dozen levels deep).
struct decoding_limits {
    // Elements open at once: readers on the stack plus nested indefinite-length elements
    // that are skipped or captured without being decoded.
    std::uint32_t max_nesting_depth = 32;
    // Octets in one element, whether its contents are decoded into values or captured.
    // Checked against a definite length before anything is reserved, and counted while an
    // indefinite-length element is read.
    std::uint32_t max_element_size = 1u << 20;
};

} // namespace talvora::asn1
