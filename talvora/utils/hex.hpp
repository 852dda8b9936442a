#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvora::utils {

// Two hexadecimal digits per byte, high digit first.
std::string to_hex_upper(std::span<std::uint8_t const> bytes);
std::string to_hex_lower(std::span<std::uint8_t const> bytes);

// The value of one hexadecimal digit of either case; -1 for any other character.
int hex_digit_value(char c) noexcept;

} // namespace talvora::utils
