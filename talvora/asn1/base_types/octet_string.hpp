/*
 * Decodes an OCTET STRING into an octet_buffer. matches accepts only the identifier octet 0x04,
 * and decode_contents refuses a constructed identifier, then copies the content octets unchanged.
 */
#pragma once

#include "talvora/asn1/element_reader.hpp"
#include "talvora/octet_buffer.hpp"

namespace talvora::asn1 {

// OCTET STRING, primitive form with a definite length only.
struct octet_string {
    using value_type = octet_buffer;
    static constexpr bool constructed_form = false;

    static bool matches(identifier const& id) { return id.first_octet == 0x04; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                octet_buffer& value) {
        if (id.constructed) {
            raise_decoding_error(decoding_rule::constructed_primitive);
        }
        capture_definite_contents(contents, length, value);
    }
};

} // namespace talvora::asn1
