/*
 * Gives decoder tests readable input and readable failures. hex() and to_hex() convert between
 * octets and the same uppercase, space-separated text, so expected encodings compare as strings.
 * cat() and tlv() assemble elements from parts. decode_octets() and broken_rule() run a decode and
 * yield either its value or the rule its decoding_error names, and PrintTo lets gtest show that
 * rule by name.
 */
#pragma once

// Octets for decoder tests, written as hex or assembled element by element, so that each
// case shows the encoding it feeds in.

#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::asn1::testing {

using bytes = std::vector<std::uint8_t>;

// "30 03 02 01 05": pairs of hex digits; spaces are ignored.
inline bytes hex(std::string_view text) {
    bytes out;
    // A pending high digit waits in `high` (-1 when none), so a space may even fall inside a pair:
    // "3 0" still gives 0x30. Empty text gives no octets.
    int high = -1;
    for (char const c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c == ' ') {
            continue;
        } else {
            // Any character other than a hex digit or a space throws, quoting the whole text.
            throw std::invalid_argument{"not hex: " + std::string{text}};
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // A digit left over means an odd count, as in "301"; it throws rather than dropping the digit.
    if (high >= 0) {
        throw std::invalid_argument{"odd number of hex digits: " + std::string{text}};
    }
    return out;
}

// Writes uppercase pairs separated by single spaces, the form hex() reads, so results compare with
// literal strings; no octets give an empty string.
inline std::string to_hex(std::span<std::uint8_t const> octets) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto const octet : octets) {
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[octet >> 4];
        text += digits[octet & 0x0F];
    }
    return text;
}

// Parts are appended in the order listed; an empty list gives no octets.
inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (auto const& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One element with a DER length: identifier octet, length, contents.
inline bytes tlv(std::uint8_t identifier_octet, bytes const& contents) {
    // Exactly one identifier octet is written.
    bytes out{identifier_octet};
    auto const size = contents.size();
    // Short form below 0x80. Otherwise the first octet is 0x80 ORed with the number of length
    // octets, followed by the size big-endian in as few octets as it needs: 300 contents give 82
    // 01 2C, and 0x80 gives 81 80.
    if (size < 0x80) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else {
        bytes length;
        for (auto rest = size; rest != 0; rest >>= 8) {
            length.insert(length.begin(), static_cast<std::uint8_t>(rest));
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

inline octet_buffer buffer(bytes const& octets) {
    return octet_buffer{std::span<std::uint8_t const>{octets}};
}

// Decodes the first element of `octets` as T.
template <syntax T>
typename T::value_type decode_octets(bytes const& octets, decoding_limits limits = {}) {
    memory_source source{buffer(octets), limits};
    return decode<T>(source);
}

// The rule a decoding broke; nothing when it decoded.
template <class Decode>
std::optional<decoding_rule> broken_rule(Decode&& decode) {
    // Only decoding_error is caught; any other exception propagates, and a decode that returns
    // normally yields nothing.
    try {
        decode();
    } catch (decoding_error const& error) {
        return error.rule();
    }
    return std::nullopt;
}

} // namespace talvora::asn1::testing

namespace talvora::asn1 {

// gtest finds PrintTo by argument-dependent lookup, so it lives in the enum's namespace and failed
// expectations show rule names. A value outside the listed enumerators falls out of the switch and
// is printed as its number.
inline void PrintTo(decoding_rule rule, std::ostream* out) {
    switch (rule) {
    case decoding_rule::input_ended:
        *out << "input_ended";
        return;
    case decoding_rule::long_length:
        *out << "long_length";
        return;
    case decoding_rule::indefinite_primitive:
        *out << "indefinite_primitive";
        return;
    case decoding_rule::end_of_contents:
        *out << "end_of_contents";
        return;
    case decoding_rule::exceeds_enclosing:
        *out << "exceeds_enclosing";
        return;
    case decoding_rule::too_large:
        *out << "too_large";
        return;
    case decoding_rule::too_deep:
        *out << "too_deep";
        return;
    case decoding_rule::unexpected_element:
        *out << "unexpected_element";
        return;
    case decoding_rule::constructed_primitive:
        *out << "constructed_primitive";
        return;
    case decoding_rule::boolean_length:
        *out << "boolean_length";
        return;
    case decoding_rule::missing_unused_bits:
        *out << "missing_unused_bits";
        return;
    case decoding_rule::unused_bits_count:
        *out << "unused_bits_count";
        return;
    case decoding_rule::unused_bits_without_data:
        *out << "unused_bits_without_data";
        return;
    }
    *out << "decoding_rule " << static_cast<int>(rule);
}

} // namespace talvora::asn1
