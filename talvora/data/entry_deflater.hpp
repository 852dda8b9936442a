#pragma once

// Raw deflate (no zlib framing: the zip format frames the data itself) for archive entries.
// Internal to the archive sources.

#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/data/recycled_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <zlib.h>

namespace talvora::data {

// Deflates a whole entry held in memory into `out` and gives the number of bytes it took;
// nothing when the compressor fails (it runs out of memory). The compressor is one the
// calling thread keeps for reuse: libdeflate's, or for a tiny entry zlib's with a window and
// hash table sized to it, so that it neither allocates a compressor nor pays for clearing a
// large one.
std::optional<std::size_t> deflate_whole(std::span<std::uint8_t const> in, recycled_buffer& out);

// A compressor with the full window for an entry written piece by piece, its output going
// straight to the archive's output. Reused for each such entry of an archive.
class streaming_deflater {
public:
    // Throws std::bad_alloc when zlib has no memory for its state.
    streaming_deflater();
    streaming_deflater(streaming_deflater const&) = delete;
    streaming_deflater& operator=(streaming_deflater const&) = delete;
    ~streaming_deflater();

    // Starts a new entry's data.
    bool reset() noexcept;
    // Deflates `in` into `out`; with `finish` ends the data. False when zlib fails.
    bool deflate(std::span<std::uint8_t const> in, bool finish, fd_output& out) noexcept;
    // The deflated bytes of the current entry so far.
    std::uint64_t produced() const noexcept { return stream_.total_out; }

private:
    z_stream stream_{};
    recycled_buffer chunk_;
};

} // namespace talvora::data
