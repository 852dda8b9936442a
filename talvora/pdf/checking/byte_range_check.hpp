#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/checking/signature_fields.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace talvora::pdf::checking {

// The longest signature (DER bytes) that is checked; its hexadecimal /Contents is twice
// as long plus the brackets.
inline constexpr std::size_t max_signature_size = 1 << 20;

// What a signature's /ByteRange says and whether it is sound: two ranges, the first from
// the start of the file, the gap between them exactly the signature's /Contents string in
// the signature dictionary, the second ending at an end-of-file marker within the file.
// A sound byte range thus covers the whole file as it was when the signature was made
// (that revision), but the signature itself.
struct byte_range_verdict {
    std::optional<std::array<std::uint64_t, 4>> values; // as given, when four integers >= 0
    bool sound = false;
    std::wstring problem; // why not, for people; empty when sound
    // The end of the second range: the size of the file the signature covers.
    std::uint64_t covered_end = 0;
    // The decoded /Contents (the signature's DER, usually followed by zero padding).
    std::string contents;
};

byte_range_verdict check_byte_range(byte_source const& source, signature_field const& field);

} // namespace talvora::pdf::checking
