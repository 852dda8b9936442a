#pragma once

#include "talvora/octet_buffer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace talvora::data {

// Two byte strings A and B framed as one: the length of A as eight upper-case hexadecimal
// ASCII digits, A, then B up to the end. Hash, signature and signature-timestamp entries
// and publisher signature files hold their parts this way.

inline constexpr std::size_t length_prefix_size = 8;

// The prefix for a first part of `first_size` bytes; fails with "Error writing to file"
// (code 87) beyond 0xFFFFFFFF bytes.
std::array<std::uint8_t, length_prefix_size> length_prefix(std::size_t first_size);

// Hands the framed pair to `sink` piece by piece: prefix, A, B. Nothing is copied.
using byte_sink = std::function<void(std::span<std::uint8_t const>)>;
void write_length_prefixed_pair(byte_sink const& sink, std::span<std::uint8_t const> first,
                                std::span<std::uint8_t const> second);

// The framed pair as one buffer.
octet_buffer length_prefixed_pair(std::span<std::uint8_t const> first,
                                  std::span<std::uint8_t const> second);

// The two parts of framed bytes; they point into `bytes`. Strict: the prefix must be
// exactly eight digits '0'-'9' or 'A'-'F' (code 13 otherwise, "Error reading from file"),
// and the first part must fit in the bytes that follow (code 38 otherwise).
struct pair_parts {
    std::span<std::uint8_t const> first;
    std::span<std::uint8_t const> second;
};
pair_parts split_length_prefixed_pair(std::span<std::uint8_t const> bytes);

} // namespace talvora::data
