#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvora::utils {

// Two hexadecimal digits per byte, high digit first.
std::string to_hex_upper(std::span<std::uint8_t const> bytes);
std::string to_hex_lower(std::span<std::uint8_t const> bytes);

} // namespace talvora::utils
