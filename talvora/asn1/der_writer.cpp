/*
 * Implements der_writer's length and object-identifier encoding. Each writing routine has a size
 * routine built from the same helpers, so a reservation matches what is later written.
 * Subidentifiers come from one walk that is either measured or emitted in base 128.
 */
#include "talvora/asn1/der_writer.hpp"

namespace talvora::asn1 {
namespace {

// Counts 7-bit groups, and zero still takes one octet: 840 needs two, since 840 >> 7 is 6 and 6 >>
// 7 is 0.
std::size_t base128_size(std::uint64_t value) {
    std::size_t size = 1;
    while (value >>= 7) {
        ++size;
    }
    return size;
}

void write_base128(der_writer& writer, std::uint64_t value) {
    // Writes the most significant group first, with the high bit set on every octet but the last:
    // 840 becomes 86 48.
    for (auto group = base128_size(value); group-- > 0;) {
        auto const bits = static_cast<std::uint8_t>((value >> (7 * group)) & 0x7F);
        writer.write_octet(group == 0 ? bits : static_cast<std::uint8_t>(bits | 0x80));
    }
}

// The subidentifiers: the first one combines the first two arcs.
template <class F>
void for_each_subidentifier(std::span<std::uint32_t const> arcs, F&& f) {
    if (arcs.empty()) {
        return;
    }
    // For arcs 1.2.840 this gives 40 * 1 + 2 = 42; the 64-bit product keeps 40 * arc0 from
    // overflowing.
    std::uint64_t const first = std::uint64_t{40} * arcs[0] + (arcs.size() > 1 ? arcs[1] : 0);
    f(first);
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        f(std::uint64_t{arcs[i]});
    }
}

std::size_t contents_size(std::span<std::uint32_t const> arcs) {
    std::size_t size = 0;
    for_each_subidentifier(arcs, [&size](std::uint64_t value) { size += base128_size(value); });
    return size;
}

} // namespace

std::size_t der_writer::length_size(std::size_t length) {
    if (length < 0x80) {
        return 1;
    }
    std::size_t octets = 0;
    for (auto rest = length; rest != 0; rest >>= 8) {
        ++octets;
    }
    return 1 + octets;
}

void der_writer::write_length(std::size_t length) {
    auto const size = length_size(length);
    if (size == 1) {
        write_octet(static_cast<std::uint8_t>(length));
        return;
    }
    // 0x80 plus the octet count, then the length big-endian: 300 is written 82 01 2C.
    write_octet(static_cast<std::uint8_t>(0x80 | (size - 1)));
    for (auto octet = size - 1; octet-- > 0;) {
        write_octet(static_cast<std::uint8_t>(length >> (8 * octet)));
    }
}

std::size_t der_writer::object_identifier_size(std::span<std::uint32_t const> arcs) {
    if (arcs.empty()) {
        return 0;
    }
    auto const contents = contents_size(arcs);
    return 1 + length_size(contents) + contents;
}

void der_writer::write_object_identifier(std::span<std::uint32_t const> arcs) {
    if (arcs.empty()) {
        return;
    }
    write_octet(0x06);
    write_length(contents_size(arcs));
    for_each_subidentifier(arcs, [this](std::uint64_t value) { write_base128(*this, value); });
}

} // namespace talvora::asn1
