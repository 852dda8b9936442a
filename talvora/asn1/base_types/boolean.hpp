/*
 * Decodes a primitive BOOLEAN for the element reader. matches accepts only the identifier octet
 * 0x01, so the constructed form never matches, and decode_contents refuses an indefinite length
 * before anything else.
 */
#pragma once

#include "talvora/asn1/element_reader.hpp"

namespace talvora::asn1 {

// BOOLEAN: exactly one content octet; any octet but zero is true.
struct boolean {
    using value_type = bool;
    static constexpr bool constructed_form = false;

    static bool matches(identifier const& id) { return id.first_octet == 0x01; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length length,
                                bool& value) {
        if (!length) {
            raise_decoding_error(decoding_rule::indefinite_primitive);
        }
        // Checked before reading, so a length of 0 or 2 raises without consuming any octet.
        if (*length != 1u) {
            raise_decoding_error(decoding_rule::boolean_length);
        }
        value = read_octet(contents) != 0;
    }
};

} // namespace talvora::asn1
