/*
 * Builds a DER TimeStampReq in one forward pass. Every content length is worked out first, from
 * the innermost element outward, so that each SEQUENCE header can be written with its final length
 * before its contents. The nonce is turned into INTEGER contents before any size is computed,
 * since its length feeds the request's length.
 */
#include "talvora/asn1/tsp/time_stamp_req.hpp"

#include "talvora/asn1/der_writer.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace talvora::asn1 {
namespace {

constexpr std::uint8_t sequence_octet = 0x30;
constexpr std::uint8_t integer_octet = 0x02;
constexpr std::uint8_t octet_string_octet = 0x04;
constexpr std::uint8_t null_octets[] = {0x05, 0x00};
constexpr std::uint8_t version_1[] = {0x02, 0x01, 0x01};
constexpr std::uint8_t cert_req_true[] = {0x01, 0x01, 0xFF};

// The contents of a non-negative INTEGER holding the nonce octets, in minimal form.
std::vector<std::uint8_t> nonce_contents(std::span<std::uint8_t const> nonce) {
    // Skips leading zero octets so the INTEGER is minimal.
    std::size_t first = 0;
    while (first < nonce.size() && nonce[first] == 0) {
        ++first;
    }
    std::vector<std::uint8_t> contents;
    // The size check comes first, so nonce[first] is never read past the end. When every octet is
    // zero, a lone 00 is the whole contents. A first kept octet of 0x80 or above gets a 00 in
    // front so the value stays non-negative. Example: 00 00 9A 01 gives 00 9A 01, and 00 7F gives
    // 7F.
    if (first == nonce.size() || (nonce[first] & 0x80) != 0) {
        contents.push_back(0x00);
    }
    contents.insert(contents.end(), nonce.begin() + static_cast<std::ptrdiff_t>(first),
                    nonce.end());
    return contents;
}

} // namespace

octet_buffer build_time_stamp_req(std::span<std::uint32_t const> digest_algorithm,
                                  std::span<std::uint8_t const> digest,
                                  std::span<std::uint8_t const> nonce, bool cert_req) {
    auto const nonce_integer = nonce_contents(nonce);
    // The AlgorithmIdentifier's contents are the OID element followed by the NULL parameters.
    std::size_t const algorithm_contents =
        der_writer::object_identifier_size(digest_algorithm) + sizeof null_octets;
    std::size_t const imprint_contents =
        der_writer::element_size(algorithm_contents) + der_writer::element_size(digest.size());
    // The optional parts are counted under the same conditions that write them below, or the outer
    // length would disagree with the octets written.
    std::size_t const request_contents =
        sizeof version_1 + der_writer::element_size(imprint_contents) +
        (nonce.empty() ? 0 : der_writer::element_size(nonce_integer.size())) +
        (cert_req ? sizeof cert_req_true : 0);

    der_writer writer;
    // Reserves the exact size of the whole request.
    writer.reserve(der_writer::element_size(request_contents));
    writer.write_octet(sequence_octet);
    writer.write_length(request_contents);
    writer.write_octets(version_1);
    writer.write_octet(sequence_octet);
    writer.write_length(imprint_contents);
    writer.write_octet(sequence_octet);
    writer.write_length(algorithm_contents);
    writer.write_object_identifier(digest_algorithm);
    writer.write_octets(null_octets);
    writer.write_octet(octet_string_octet);
    writer.write_length(digest.size());
    writer.write_octets(digest);
    if (!nonce.empty()) {
        writer.write_octet(integer_octet);
        writer.write_length(nonce_integer.size());
        writer.write_octets(nonce_integer);
    }
    if (cert_req) {
        writer.write_octets(cert_req_true);
    }
    return std::move(writer).finish();
}

} // namespace talvora::asn1
