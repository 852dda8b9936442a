/*
 * Turns bytes into hexadecimal text, looking up each byte's high and then low nibble in an
 * uppercase or lowercase digit table.
 */
#include "talvora/utils/hex.hpp"

#include <string_view>

namespace talvora::utils {
namespace {

std::string to_hex(std::span<std::uint8_t const> bytes, std::string_view digits) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t const byte : bytes) {
        // For 0xA7, byte >> 4 is 10, giving 'A' or 'a', and byte & 0x0F is 7, giving '7'.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace

std::string to_hex_upper(std::span<std::uint8_t const> bytes) {
    return to_hex(bytes, "0123456789ABCDEF");
}

std::string to_hex_lower(std::span<std::uint8_t const> bytes) {
    return to_hex(bytes, "0123456789abcdef");
}

} // namespace talvora::utils
