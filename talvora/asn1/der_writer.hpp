#pragma once

#include "talvora/octet_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace talvora::asn1 {

// The few DER writing routines the product needs: octets, lengths and object identifiers,
// written one after another into a buffer of the writer's own, which `finish` hands over
// without copying. The size functions let a caller reserve the exact size first.
class der_writer {
public:
    void reserve(std::size_t size) { out_.reserve(size); }

    void write_octet(std::uint8_t octet) { out_.push_back(octet); }
    void write_octets(std::span<std::uint8_t const> octets) {
        out_.insert(out_.end(), octets.begin(), octets.end());
    }

    // Short form below 128, otherwise the long form with as few octets as needed.
    void write_length(std::size_t length);
    static std::size_t length_size(std::size_t length);
    // A whole element with a one-octet identifier: identifier, length and contents.
    static std::size_t element_size(std::size_t contents) {
        return 1 + length_size(contents) + contents;
    }

    // The complete element: 06, the length, then the subidentifiers in base 128, the first
    // one being 40 * arc0 + arc1. One arc writes 40 * arc0 alone; no arcs write nothing.
    void write_object_identifier(std::span<std::uint32_t const> arcs);
    static std::size_t object_identifier_size(std::span<std::uint32_t const> arcs);

    // What was written.
    octet_buffer finish() && { return octet_buffer{std::move(out_)}; }

private:
    std::vector<std::uint8_t> out_;
};

} // namespace talvora::asn1
