#pragma once

#include "talvora/asn1/element_reader.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace talvora::asn1 {

// OBJECT IDENTIFIER as its arcs. Arcs are 32-bit; larger arcs keep their low 32 bits.
struct object_identifier {
    using value_type = object_identifier;
    static constexpr bool constructed_form = false;

    std::vector<std::uint32_t> arcs;

    object_identifier() = default;
    object_identifier(std::initializer_list<std::uint32_t> list) : arcs{list} {}

    // Dotted form, "1.2.840.113549".
    std::string to_string() const {
        std::string text;
        for (auto const arc : arcs) {
            if (!text.empty()) {
                text += '.';
            }
            text += std::to_string(arc);
        }
        return text;
    }

    friend bool operator==(object_identifier const&, object_identifier const&) = default;

    static bool matches(identifier const& id) { return id.first_octet == 0x06; }

    // Subidentifiers in base 128, most significant group first (X.690 8.19). The first one,
    // of any length, holds the first two arcs: 40 * arc0 + arc1, where arc0 is at most 2 and
    // only arc0 = 2 allows arc1 above 39. Empty contents give no arcs.
    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                object_identifier& value) {
        if (id.constructed) {
            raise_decoding_error(decoding_rule::constructed_primitive);
        }
        if (!length) {
            raise_decoding_error(decoding_rule::indefinite_primitive);
        }
        value.arcs.clear();
        while (!contents.at_end()) {
            std::uint64_t subidentifier = 0;
            std::uint8_t octet = 0;
            do {
                octet = read_octet(contents);
                subidentifier = (subidentifier << 7) | (octet & 0x7Fu);
            } while ((octet & 0x80) != 0);
            if (value.arcs.empty()) {
                std::uint32_t const first = subidentifier < 40 ? 0 : subidentifier < 80 ? 1 : 2;
                value.arcs.push_back(first);
                subidentifier -= 40 * first;
            }
            value.arcs.push_back(static_cast<std::uint32_t>(subidentifier));
        }
    }
};

} // namespace talvora::asn1
