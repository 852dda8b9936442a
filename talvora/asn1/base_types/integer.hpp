#pragma once

#include "talvora/asn1/element_reader.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>

namespace talvora::asn1 {

// INTEGER as a signed 32-bit value: two's complement, most significant octet first. Longer
// contents keep the low-order 32 bits of the number; empty contents give 0.
struct integer {
    using value_type = std::int32_t;
    static constexpr bool constructed_form = false;

    static bool matches(identifier const& id) { return id.first_octet == 0x02; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length length,
                                std::int32_t& value) {
        std::uint32_t bits = 0;
        bool first = true;
        read_definite_contents(contents, length, [&](std::span<std::uint8_t const> run) {
            for (auto const octet : run) {
                if (first && (octet & 0x80) != 0) {
                    bits = 0xFFFFFFFF;
                }
                first = false;
                bits = (bits << 8) | octet;
            }
        });
        value = static_cast<std::int32_t>(bits);
    }
};

// INTEGER kept as its content octets, unchanged: for numbers that are compared, not computed
// with (a nonce).
struct integer_octets {
    using value_type = octet_buffer;
    static constexpr bool constructed_form = false;

    static bool matches(identifier const& id) { return id.first_octet == 0x02; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length length,
                                octet_buffer& value) {
        capture_definite_contents(contents, length, value);
    }
};

} // namespace talvora::asn1
