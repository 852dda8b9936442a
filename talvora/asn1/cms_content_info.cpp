/*
 * Wraps already encoded content in a DER ContentInfo SEQUENCE. The body size is computed first so
 * the writer reserves the exact total; then the SEQUENCE header, the OID element and the [0]
 * element are written in that order.
 */
#include "talvora/asn1/cms_content_info.hpp"

#include "talvora/asn1/der_writer.hpp"

#include <utility>

namespace talvora::asn1 {
namespace {

constexpr std::uint8_t sequence_octet = 0x30;
constexpr std::uint8_t explicit_0_octet = 0xA0;

} // namespace

octet_buffer encode_content_info(std::span<std::uint32_t const> content_type,
                                 std::span<std::uint8_t const> content) {
    std::size_t const body =
        der_writer::object_identifier_size(content_type) + der_writer::element_size(content.size());
    der_writer writer;
    writer.reserve(der_writer::element_size(body));
    writer.write_octet(sequence_octet);
    writer.write_length(body);
    writer.write_object_identifier(content_type);
    // The content octets are copied unchanged, and their count becomes the [0] length.
    writer.write_octet(explicit_0_octet);
    writer.write_length(content.size());
    writer.write_octets(content);
    return std::move(writer).finish();
}

} // namespace talvora::asn1
