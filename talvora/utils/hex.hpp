#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvora::utils {

// Two hexadecimal digits per byte, high digit first.
std::string to_hex_upper(std::span<std::uint8_t const> bytes);
std::string to_hex_lower(std::span<std::uint8_t const> bytes);

// The value of one hexadecimal digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace talvora::utils
