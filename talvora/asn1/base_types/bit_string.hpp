#pragma once

#include "talvora/asn1/element_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvora::asn1 {

// BIT STRING, primitive form only. Bit k of the value is bit k of the ASN.1 value (the most
// significant bit of the first data octet is bit 0); the unused bits of the last octet are
// dropped.
struct bit_string {
    using value_type = bit_string;
    static constexpr bool constructed_form = false;

    std::vector<bool> bits;

    bool test(std::size_t bit) const noexcept { return bit < bits.size() && bits[bit]; }

    // The first 32 bits as a mask, bit k of the value in bit k of the mask: named bits, as
    // PKIFailureInfo has them.
    std::uint32_t named_bits() const noexcept {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < bits.size() && k < 32; ++k) {
            mask |= bits[k] ? std::uint32_t{1} << k : 0;
        }
        return mask;
    }

    // The bits as one unsigned number, the first bit most significant; its low 32 bits.
    std::uint32_t number() const noexcept {
        std::uint32_t value = 0;
        for (auto const bit : bits) {
            value = (value << 1) | (bit ? 1u : 0u);
        }
        return value;
    }

    friend bool operator==(bit_string const&, bit_string const&) = default;

    static bool matches(identifier const& id) { return id.first_octet == 0x03; }

    // The first content octet counts the unused bits; it must be 0 to 7, and 0 when no data
    // octets follow (X.690 8.6.2), so the bit count can never go below zero.
    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                bit_string& value) {
        if (id.constructed) {
            raise_decoding_error(decoding_rule::constructed_primitive);
        }
        if (!length) {
            raise_decoding_error(decoding_rule::indefinite_primitive);
        }
        if (*length == 0) {
            raise_decoding_error(decoding_rule::missing_unused_bits);
        }
        auto const unused = read_octet(contents);
        if (unused > 7) {
            raise_decoding_error(decoding_rule::unused_bits_count);
        }
        if (unused != 0 && *length == 1) {
            raise_decoding_error(decoding_rule::unused_bits_without_data);
        }
        value.bits.clear();
        value.bits.reserve(std::size_t{*length - 1} * 8);
        read_definite_contents(contents, length, [&value](std::span<std::uint8_t const> run) {
            for (auto const octet : run) {
                for (int bit = 7; bit >= 0; --bit) {
                    value.bits.push_back(((octet >> bit) & 1) != 0);
                }
            }
        });
        value.bits.resize(value.bits.size() - unused);
    }
};

} // namespace talvora::asn1
