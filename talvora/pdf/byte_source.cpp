/*
 * Reads byte ranges from a PDF source; memory_source serves them from a span that it does not own.
 */
#include "talvora/pdf/byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace talvora::pdf {

std::string byte_source::read_range(std::uint64_t offset, std::size_t length) const {
    // The string starts at the full length and shrinks to what read_at returned, so a read past
    // the end gives fewer bytes.
    std::string bytes(length, '\0');
    std::size_t const got =
        read_at(offset, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    bytes.resize(got);
    return bytes;
}

std::size_t memory_source::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (offset >= bytes_.size()) {
        return 0;
    }
    // Clamped to the bytes left: a size of 10, an offset of 8 and a 5-byte buffer copy 2.
    std::size_t const count =
        std::min<std::size_t>(buffer.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return count;
}

} // namespace talvora::pdf
