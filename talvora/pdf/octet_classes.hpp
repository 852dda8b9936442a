#pragma once

#include "talvora/utils/hex.hpp"

#include <array>
#include <cstdint>

// Character classes of PDF octets, independent of the locale.
namespace talvora::pdf::parsing::octet {

// White space as the C locale's isspace has it: space, tab, line feed, vertical tab,
// form feed, carriage return.
constexpr bool is_white_space(std::uint8_t c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool is_delimiter(std::uint8_t c) noexcept {
    return is_white_space(c) || c == 0 || c == '(' || c == ')' || c == '/' || c == '<' ||
           c == '>' || c == '[' || c == ']';
}

constexpr bool is_digit(std::uint8_t c) noexcept {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
constexpr int hex_value(std::uint8_t c) noexcept {
    return utils::hex_digit_value(static_cast<char>(c));
}

} // namespace talvora::pdf::parsing::octet
