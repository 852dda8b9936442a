#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Eight octets at a time: classes of the octets of a 64-bit word (the first octet in its
// lowest byte), marked by the high bit of each byte, so that the end of a run of one class
// is found without a branch per octet.
namespace talvora::pdf::parsing::octet::words {

static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = ones * 0x80;
inline constexpr std::uint64_t low_bits = ~high_bits;

inline std::uint64_t load(std::uint8_t const* first) {
    std::uint64_t word = 0;
    std::memcpy(&word, first, sizeof word);
    return word;
}

constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t c) {
    std::uint64_t const difference = word ^ (ones * c);
    return ~(((difference & low_bits) + low_bits) | difference) & high_bits;
}

constexpr std::uint64_t digit_bytes(std::uint64_t word) {
    std::uint64_t const low = word & low_bits;
    std::uint64_t const at_least_zero = low + ones * (0x80 - '0');
    std::uint64_t const above_nine = low + ones * (0x80 - '9' - 1);
    return at_least_zero & ~above_nine & ~word & high_bits;
}

// How many octets come before the first one marked in `marks` (8 when none is).
constexpr std::size_t octets_before(std::uint64_t marks) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// 0, 1, or 2 for two or more marks.
constexpr std::size_t one_or_more(std::uint64_t marks) {
    return std::size_t{marks != 0} + std::size_t{(marks & (marks - 1)) != 0};
}

// The marks of the first `count` octets (count below 8).
constexpr std::uint64_t first_octets(std::uint64_t marks, std::size_t count) {
    return marks & ((std::uint64_t{1} << (count * 8)) - 1);
}

// The value of the decimal digits in the first `count` octets of `word` (1 to 8 of them).
constexpr std::uint64_t decimal_value(std::uint64_t word, std::size_t count) {
    // Digit values, the unused octets shifted out and leading zeros shifted in.
    std::uint64_t value = (word - ones * '0') << (8 * (8 - count));
    value = value * 10 + (value >> 8);
    return (((value & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((value >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

} // namespace talvora::pdf::parsing::octet::words
