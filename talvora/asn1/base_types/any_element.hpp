#pragma once

#include "talvora/asn1/element_reader.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>

namespace talvora::asn1 {

// Any element, kept raw: its identifier and its content octets (identifier and length octets
// are not kept). As a member it claims whatever element comes next. Constructed contents
// with an indefinite length are captured up to, not including, their end-of-contents octets.
struct any_element {
    using value_type = any_element;

    tag_class cls = tag_class::universal;
    std::uint32_t number = 0;
    bool constructed = false;
    octet_buffer contents;

    friend bool operator==(any_element const&, any_element const&) = default;

    static bool matches(identifier const&) { return true; }

    template <octet_reader Reader>
    static void decode_contents(Reader& reader, identifier const& id, content_length length,
                                any_element& value) {
        value.cls = id.cls;
        value.number = id.number;
        value.constructed = id.constructed;
        if (length || !id.constructed) {
            capture_definite_contents(reader, length, value.contents);
            return;
        }
        value.contents.clear();
        value.contents.reserve(indefinite_length_reservation);
        transfer_to_end_of_contents(
            reader, [&value](std::span<std::uint8_t const> run) { value.contents.append(run); });
    }
};

} // namespace talvora::asn1
