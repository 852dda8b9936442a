/*
 * Frames two byte strings as one behind an eight-digit upper-case hexadecimal length of the first,
 * and takes such frames apart again. length_prefix writes the digits from the lowest nibble
 * backwards; write_length_prefixed_pair hands prefix, first and second to a sink in that order,
 * and length_prefixed_pair gathers those pieces into one buffer. split_length_prefixed_pair reads
 * the digits through parse_prefix and cuts the rest into two spans into the input, raising
 * winapi_error on a bad digit or a length beyond the remaining bytes.
 */
#include "talvora/data/length_prefixed_pair.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <optional>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_writing{{.sorvane = 98}, L"Error writing to file"};
constexpr localisation::catalogue_message error_reading{{.sorvane = 77},
                                                        L"Error reading from file"};

// Only upper-case digits are accepted, so a prefix such as "0000001a" is refused; 'C' gives 'C' -
// 'A' + 10 = 12.
std::optional<std::uint32_t> digit_value(std::uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return std::nullopt;
}

std::uint32_t parse_prefix(std::span<std::uint8_t const> bytes) {
    if (bytes.size() < length_prefix_size) {
        throw winapi_error{localisation::translate(error_reading), error_code::invalid_data};
    }
    std::uint32_t length = 0;
    // Only the first eight bytes are read as digits; whatever follows belongs to the parts.
    for (std::uint8_t const ch : bytes.first(length_prefix_size)) {
        auto const digit = digit_value(ch);
        if (!digit) {
            throw winapi_error{localisation::translate(error_reading), error_code::invalid_data};
        }
        // Eight four-bit digits fill exactly 32 bits, so the shift cannot lose bits; "0000001A"
        // gives 1 after seven digits, then 1 << 4 | 10 = 26.
        length = length << 4 | *digit;
    }
    return length;
}

} // namespace

std::array<std::uint8_t, length_prefix_size> length_prefix(std::size_t first_size) {
    // Beyond 0xFFFFFFFF the high nibbles would not fit in eight digits.
    if (first_size > UINT32_MAX) {
        throw winapi_error{localisation::translate(error_writing), error_code::invalid_parameter};
    }
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::uint8_t, length_prefix_size> prefix{};
    // Runs i from 7 down to 0, writing the lowest nibble last: 26 gives "0000001A".
    for (std::size_t i = length_prefix_size; i-- > 0;) {
        prefix[i] = static_cast<std::uint8_t>(digits[first_size & 0x0F]);
        first_size >>= 4;
    }
    return prefix;
}

void write_length_prefixed_pair(byte_sink const& sink, std::span<std::uint8_t const> first,
                                std::span<std::uint8_t const> second) {
    auto const prefix = length_prefix(first.size());
    sink(prefix);
    sink(first);
    sink(second);
}

octet_buffer length_prefixed_pair(std::span<std::uint8_t const> first,
                                  std::span<std::uint8_t const> second) {
    octet_buffer framed;
    // The reservation covers all three pieces the sink will append.
    framed.reserve(length_prefix_size + first.size() + second.size());
    write_length_prefixed_pair([&framed](auto bytes) { framed.append(bytes); }, first, second);
    return framed;
}

pair_parts split_length_prefixed_pair(std::span<std::uint8_t const> bytes) {
    std::uint32_t const length = parse_prefix(bytes);
    auto const rest = bytes.subspan(length_prefix_size);
    // A length equal to the remaining size is allowed and leaves the second part empty;
    // "00000003abc" splits into "abc" and nothing.
    if (length > rest.size()) {
        throw winapi_error{localisation::translate(error_reading), error_code::handle_eof};
    }
    // Both spans point into `bytes`, which must outlive them.
    return {rest.first(length), rest.subspan(length)};
}

} // namespace talvora::data
