#pragma once

// The local header of a zip entry, read where the central directory says it is, and the
// data descriptor that may follow the entry's data. Internal to the archive sources.

#include <cstdint>
#include <optional>
#include <span>

namespace talvora::data {

// What an entry's local header says of it. With `has_descriptor`, the checksum and sizes
// follow the data instead (read_data_descriptor), and the header's own are 0.
struct zip_local_header {
    std::uint16_t method = 0;
    bool has_descriptor = false;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    bool zip64 = false;    // the sizes came from the Zip64 extra field
    std::int64_t data = 0; // where the stored bytes begin
};

// The checksum and sizes written after an entry's data.
struct zip_data_descriptor {
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
};

// The local header at `offset` of the file; nothing when there is none, or it is cut short.
// Fails with "Error reading from file" when the file cannot be read.
std::optional<zip_local_header> read_local_header(int fd, std::int64_t offset);
// The same, from the whole file in memory.
std::optional<zip_local_header> read_local_header(std::span<std::uint8_t const> file,
                                                  std::int64_t offset);

// The data descriptor at `offset`, its signature optional (a checksum equal to the
// signature is taken as the signature); `zip64` when its sizes take eight octets each.
// Nothing when the file ends first.
std::optional<zip_data_descriptor> read_data_descriptor(int fd, std::int64_t offset, bool zip64);

} // namespace talvora::data
