#pragma once

// Byte buffers handed back for reuse instead of freed. Internal to the archive sources: a
// batch writes an archive per document, and fresh buffers for each would take fresh pages
// from the system, and fault them in, every time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvora::data {

// A buffer taken from the shared pool (or made, when the pool has none) and given back
// when it goes away. Its bytes are whatever the last user left: they are written before
// they are read. Safe to use from several threads, one buffer per user.
class recycled_buffer {
public:
    recycled_buffer();
    recycled_buffer(recycled_buffer const&) = delete;
    recycled_buffer& operator=(recycled_buffer const&) = delete;
    ~recycled_buffer();

    // The bytes; grown (never shrunk) to at least `size` bytes first. Growing keeps the
    // bytes there were.
    std::uint8_t* reserve(std::size_t size);
    std::uint8_t* data() noexcept { return bytes_.data(); }
    // Gives the memory back to the pool now; the buffer is then empty until grown again.
    void give_back() noexcept;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace talvora::data
