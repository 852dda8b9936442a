#pragma once

// Checking an entry's stored bytes against its checksum and size without a zip reader.
// Internal to the archive sources.

#include <cstdint>
#include <span>

namespace talvora::data {

// Whether `stored`, the bytes an entry keeps in the archive with `method` (stored or
// deflated), give data of `size` bytes whose CRC-32 is `crc`. Deflated bytes are inflated
// into nothing by an inflater the calling thread keeps and resets; data that does not
// inflate, ends early or runs past `size` does not check out.
bool stored_data_checks_out(std::span<std::uint8_t const> stored, std::uint16_t method,
                            std::uint32_t crc, std::uint64_t size);

} // namespace talvora::data
