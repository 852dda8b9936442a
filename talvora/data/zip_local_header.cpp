/*
 * Reads a zip entry's local header and the data descriptor that may follow its data, either
 * through a descriptor with positioned reads or from the whole file held in memory. Both header
 * readers share the template parse_local_header, which picks the matching read_whole overload for
 * its source, reads the 30-octet fixed part, then the extra field after the name, and lets
 * read_zip64_sizes replace sizes marked 0xffffffff. Fields are decoded little-endian, and a short
 * read or a bad length gives nothing rather than a partial header.
 */
#include "talvora/data/zip_local_header.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/zip_format.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace talvora::data {
namespace {

using zip_format::descriptor_flag;
using zip_format::descriptor_signature;
using zip_format::local_header_signature;
// The fixed part runs from the signature to the extra field's length; the name and extra field
// follow it.
constexpr std::size_t local_header_size = 30;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint32_t zip64_marker = 0xffffffff;

// Builds the value from the last octet down, so the first octet ends lowest: {0x50, 0x4b} gives
// 0x4b50.
std::uint64_t little_endian(std::span<std::uint8_t const> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// True only when read_at returned every requested octet, so a file ending early gives false.
bool read_whole(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    return read_at(fd, buffer, offset) == buffer.size();
}

bool read_whole(std::span<std::uint8_t const> file, std::span<std::uint8_t> buffer,
                std::int64_t offset) {
    // The offset is checked first so the subtraction cannot wrap: with a 100-octet file, offset 90
    // and a 30-octet buffer leave only 10 octets, so the read fails.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > file.size() ||
        buffer.size() > file.size() - static_cast<std::size_t>(offset)) {
        return false;
    }
    std::ranges::copy(file.subspan(static_cast<std::size_t>(offset), buffer.size()),
                      buffer.begin());
    return true;
}

// Takes the sizes the fixed part marks as 0xffffffff from the Zip64 extra field, which
// holds them in that order: the size, then the compressed size.
bool read_zip64_sizes(std::span<std::uint8_t const> extra, zip_local_header& header) {
    // Walks the extra field's blocks, each a 2-octet id, a 2-octet length and that many octets; a
    // length running past the field's end makes the whole header unreadable.
    while (extra.size() >= 4) {
        auto const id = little_endian(extra.subspan(0, 2));
        auto const length = static_cast<std::size_t>(little_endian(extra.subspan(2, 2)));
        if (length > extra.size() - 4) {
            return false;
        }
        auto fields = extra.subspan(4, length);
        if (id == zip64_extra_id) {
            // Only a marked size takes the next eight octets, so when just the compressed size is
            // 0xffffffff, the block's first eight octets go to it.
            for (auto* size : {&header.size, &header.compressed_size}) {
                if (*size == zip64_marker) {
                    if (fields.size() < 8) {
                        return false;
                    }
                    *size = little_endian(fields.subspan(0, 8));
                    fields = fields.subspan(8);
                }
            }
            header.zip64 = true;
            return true;
        }
        extra = extra.subspan(4 + length);
    }
    // With no Zip64 block, a size still marked 0xffffffff has no real value, so the header is
    // refused.
    return header.size != zip64_marker && header.compressed_size != zip64_marker;
}

// `source` is a descriptor or the file's bytes, for read_whole.
template <typename Source>
std::optional<zip_local_header> parse_local_header(Source const& source, std::int64_t offset) {
    std::array<std::uint8_t, local_header_size> fixed{};
    std::span<std::uint8_t const> const bytes{fixed};
    // A negative offset is refused before any read is tried.
    if (offset < 0 || !read_whole(source, fixed, offset) ||
        little_endian(bytes.subspan(0, 4)) != local_header_signature) {
        return std::nullopt;
    }
    zip_local_header header;
    header.has_descriptor = (little_endian(bytes.subspan(6, 2)) & descriptor_flag) != 0;
    header.method = static_cast<std::uint16_t>(little_endian(bytes.subspan(8, 2)));
    header.crc = static_cast<std::uint32_t>(little_endian(bytes.subspan(14, 4)));
    header.compressed_size = little_endian(bytes.subspan(18, 4));
    header.size = little_endian(bytes.subspan(22, 4));
    auto const name_length = static_cast<std::int64_t>(little_endian(bytes.subspan(26, 2)));
    auto const extra_length = static_cast<std::size_t>(little_endian(bytes.subspan(28, 2)));
    std::vector<std::uint8_t> extra(extra_length);
    // The extra field follows the fixed part and the name: a header at 1000 with a 12-octet name
    // puts it at 1042, and with 20 extra octets the data begins at 1062.
    std::int64_t const extra_offset =
        offset + static_cast<std::int64_t>(local_header_size) + name_length;
    if (!read_whole(source, extra, extra_offset) || !read_zip64_sizes(extra, header)) {
        return std::nullopt;
    }
    header.data = extra_offset + static_cast<std::int64_t>(extra_length);
    return header;
}

} // namespace

std::optional<zip_local_header> read_local_header(int fd, std::int64_t offset) {
    return parse_local_header(fd, offset);
}

std::optional<zip_local_header> read_local_header(std::span<std::uint8_t const> file,
                                                  std::int64_t offset) {
    return parse_local_header(file, offset);
}

std::optional<zip_data_descriptor> read_data_descriptor(int fd, std::int64_t offset, bool zip64) {
    std::size_t const size_length = zip64 ? 8 : 4;
    // The checksum and two sizes: 12 octets, or 20 with 64-bit sizes.
    std::vector<std::uint8_t> fields(4 + 2 * size_length);
    if (offset < 0 || !read_whole(fd, fields, offset)) {
        return std::nullopt;
    }
    std::span<std::uint8_t const> const bytes{fields};
    // When the first four octets are the signature, the same count is read again four octets on,
    // into the same buffer, so the fields below are always at the same places.
    if (little_endian(bytes.subspan(0, 4)) == descriptor_signature &&
        !read_whole(fd, fields, offset + 4)) {
        return std::nullopt;
    }
    return zip_data_descriptor{static_cast<std::uint32_t>(little_endian(bytes.subspan(0, 4))),
                               little_endian(bytes.subspan(4, size_length)),
                               little_endian(bytes.subspan(4 + size_length, size_length))};
}

} // namespace talvora::data
