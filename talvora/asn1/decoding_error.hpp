#pragma once

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <source_location>

namespace talvora::asn1 {

inline constexpr localisation::catalogue_message decoding_error_message{
    {.sorvane = 128}, L"Error decoding ASN1 data"};

// The rule of the encoding (X.690) or of the decoder's limits that the octets broke.
enum class decoding_rule : std::uint8_t {
    input_ended,              // the input or an element's contents ended where octets were due
    long_length,              // a length in more than four octets
    indefinite_primitive,     // a primitive element with the indefinite length
    end_of_contents,          // end-of-contents octets 00 followed by anything but 00
    exceeds_enclosing,        // a length beyond the enclosing element or the input
    too_large,                // an element longer than decoding_limits allow
    too_deep,                 // more elements open at once than decoding_limits allow
    unexpected_element,       // not the element the structure has at this place
    constructed_primitive,    // the constructed form of a type that is only primitive
    boolean_length,           // BOOLEAN contents other than one octet
    missing_unused_bits,      // BIT STRING without its unused-bits octet
    unused_bits_count,        // BIT STRING with more than seven unused bits
    unused_bits_without_data, // BIT STRING with unused bits but no data octet
};

// The one failure of the decoder: the octets are not what the declared structure says, or
// they break a limit. `rule` says which; the source location names the check that failed.
class decoding_error : public winapi_error {
public:
    explicit decoding_error(decoding_rule rule,
                            std::source_location where = std::source_location::current())
        : winapi_error{localisation::translate(decoding_error_message), error_code::invalid_data,
                       where},
          rule_{rule} {}

    decoding_rule rule() const noexcept { return rule_; }

private:
    decoding_rule rule_;
};

[[noreturn]] inline void
raise_decoding_error(decoding_rule rule,
                     std::source_location where = std::source_location::current()) {
    throw decoding_error{rule, where};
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
