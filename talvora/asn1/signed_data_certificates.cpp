/*
 * Takes the certificates out of an encoded SignedData without decoding it. The outer element, its
 * members and the certificate set are each split into top-level elements by definite_elements. The
 * certificate elements are collected whole, and the remaining members are wrapped in a new
 * SEQUENCE. A shape it cannot split this way yields nullopt.
 */
#include "talvora/asn1/signed_data_certificates.hpp"

#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/der_writer.hpp"
#include "talvora/asn1/element_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace talvora::asn1 {
namespace {

constexpr std::uint8_t sequence_octet = 0x30;
constexpr std::uint8_t certificates_octet = 0xA0; // [0] IMPLICIT SET OF, constructed
constexpr std::size_t certificates_member = 3;    // after version, digests, content

struct encoded_element {
    std::uint8_t first_octet = 0;
    std::span<std::uint8_t const> whole; // identifier, length and contents
    std::span<std::uint8_t const> contents;
};

// The elements that follow one another in `octets`, or nullopt when one of them has an
// indefinite length.
std::optional<std::vector<encoded_element>>
definite_elements(std::span<std::uint8_t const> octets) {
    memory_source source{octet_buffer{octets}};
    std::vector<encoded_element> elements;
    while (!source.at_end()) {
        // The source holds exactly these octets, so its position doubles as an offset for subspan.
        auto const start = static_cast<std::size_t>(source.position());
        auto const id = read_identifier(source);
        auto const length = read_length(source);
        if (!length) {
            return std::nullopt;
        }
        auto const header_end = static_cast<std::size_t>(source.position());
        if (*length > octets.size() - header_end) {
            raise_decoding_error(decoding_rule::input_ended);
        }
        // advance(count) only consumes octets that contiguous() exposed; a zero length skips this,
        // because at the end of the input contiguous() raises.
        if (*length > 0) {
            source.contiguous();
            source.advance(*length);
        }
        // first_octet is 0 for high tag numbers, so such elements match neither the SEQUENCE nor
        // the [0] octet tested later.
        elements.push_back({id.first_octet, octets.subspan(start, header_end - start + *length),
                            octets.subspan(header_end, *length)});
    }
    return elements;
}

octet_buffer sequence_of_members(std::vector<encoded_element> const& members) {
    std::size_t body = 0;
    for (auto const& member : members) {
        body += member.whole.size();
    }
    der_writer writer;
    writer.reserve(1 + der_writer::length_size(body) + body);
    writer.write_octet(sequence_octet);
    writer.write_length(body);
    for (auto const& member : members) {
        writer.write_octets(member.whole);
    }
    return std::move(writer).finish();
}

} // namespace

std::optional<signed_data_apart> split_certificates(std::span<std::uint8_t const> signed_data) {
    auto const outer = definite_elements(signed_data);
    if (!outer || outer->size() != 1 || outer->front().first_octet != sequence_octet) {
        return std::nullopt;
    }
    auto members = definite_elements(outer->front().contents);
    auto const is_certificates = [](encoded_element const& e) {
        return e.first_octet == certificates_octet;
    };
    // The [0] member must sit at index 3, and no other member may carry that octet.
    if (!members || members->size() <= certificates_member ||
        !is_certificates((*members)[certificates_member]) ||
        std::ranges::count_if(*members, is_certificates) != 1) {
        return std::nullopt;
    }
    // Each set element must be a SEQUENCE; an empty set passes and yields no certificates.
    auto const set = definite_elements((*members)[certificates_member].contents);
    if (!set || !std::ranges::all_of(*set, [](encoded_element const& e) {
            return e.first_octet == sequence_octet;
        })) {
        return std::nullopt;
    }
    signed_data_apart apart;
    for (auto const& certificate : *set) {
        apart.certificates.push_back(certificate.whole);
    }
    // The other members keep their order and encodings; only the outer length is recomputed.
    members->erase(members->begin() + certificates_member);
    apart.without_certificates = sequence_of_members(*members);
    return apart;
}

} // namespace talvora::asn1
