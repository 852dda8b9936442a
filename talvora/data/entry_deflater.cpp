#include "talvora/data/entry_deflater.hpp"

#include "talvora/detail/deleter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>

namespace talvora::data {
namespace {

// zlib's raw deflate takes windows of 2^9 to 2^15 bytes.
constexpr int smallest_window_bits = 9;
constexpr int largest_window_bits = 15;
constexpr int largest_memory_level = 8;
constexpr std::size_t chunk_size = 16384;

int window_bits_for(std::size_t size) {
    int const bits = size <= 1 ? 0 : static_cast<int>(std::bit_width(size - 1));
    return std::clamp(bits, smallest_window_bits, largest_window_bits);
}

// The hash table (2^(level + 7) slots, cleared for every entry) and the block's symbol
// buffer (2^(level + 6) symbols) grow with the memory level. This level keeps both in
// proportion to the entry while the whole entry still fits one block: splitting it into
// several blocks would cost more than clearing the table.
int memory_level_for(int window_bits) {
    return std::clamp(window_bits - 5, 1, largest_memory_level);
}

bool initialise(z_stream& stream, int window_bits) {
    return deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -window_bits,
                        memory_level_for(window_bits), Z_DEFAULT_STRATEGY) == Z_OK;
}

// One compressor per window size, made when first needed and reset for each entry.
class thread_deflaters {
public:
    thread_deflaters() = default;
    thread_deflaters(thread_deflaters const&) = delete;
    thread_deflaters& operator=(thread_deflaters const&) = delete;
    ~thread_deflaters() {
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            if (ready_[i]) {
                deflateEnd(&streams_[i]);
            }
        }
    }

    // A compressor ready for a new entry of `size` bytes; nothing when zlib fails.
    z_stream* for_size(std::size_t size) {
        int const bits = window_bits_for(size);
        auto const index = static_cast<std::size_t>(bits - smallest_window_bits);
        z_stream& stream = streams_[index];
        if (ready_[index]) {
            return deflateReset(&stream) == Z_OK ? &stream : nullptr;
        }
        ready_[index] = initialise(stream, bits);
        return ready_[index] ? &stream : nullptr;
    }

private:
    static constexpr std::size_t count = largest_window_bits - smallest_window_bits + 1;
    std::array<z_stream, count> streams_{};
    std::array<bool, count> ready_{};
};

// The last few entries deflated on this thread and what they became: a batch writes the
// same entry (a signer's certificate, say) into every document's archive, between entries
// that differ, and deflating it again would give the same bytes.
class recent_entries {
public:
    // The deflated bytes of an entry equal to `in`, if one is among the recent ones.
    std::vector<std::uint8_t> const* find(std::span<std::uint8_t const> in) const {
        for (auto const& entry : entries_) {
            if (entry.in.size() == in.size() && std::ranges::equal(entry.in, in)) {
                return &entry.out;
            }
        }
        return nullptr;
    }

    void add(std::span<std::uint8_t const> in, std::span<std::uint8_t const> out) {
        auto& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.in.assign(in.begin(), in.end());
        entry.out.assign(out.begin(), out.end());
    }

private:
    struct remembered {
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    std::array<remembered, 4> entries_;
    std::size_t next_ = 0;
};

// Whole entries larger than this go to libdeflate, which takes about half of zlib's work
// for them; it stores smaller inputs as they are, where zlib still saves a few bytes.
constexpr std::size_t smallest_for_libdeflate = 64;
// The level that gives what zlib's default level gives, a few bytes either way.
constexpr int libdeflate_level = 6;

using libdeflate_compressor_ptr =
    std::unique_ptr<libdeflate_compressor, detail::c_deleter<libdeflate_free_compressor>>;

std::optional<std::size_t> deflate_large(std::span<std::uint8_t const> in, recycled_buffer& out) {
    thread_local libdeflate_compressor_ptr const compressor{
        libdeflate_alloc_compressor(libdeflate_level)};
    if (!compressor) {
        return std::nullopt;
    }
    auto const bound = libdeflate_deflate_compress_bound(compressor.get(), in.size());
    auto const size = libdeflate_deflate_compress(compressor.get(), in.data(), in.size(),
                                                  out.reserve(bound), bound);
    return size == 0 ? std::nullopt : std::optional{size};
}

std::optional<std::size_t> deflate_with(thread_deflaters& deflaters,
                                        std::span<std::uint8_t const> in, recycled_buffer& out) {
    if (in.size() > smallest_for_libdeflate) {
        return deflate_large(in, out);
    }
    z_stream* const stream = deflaters.for_size(in.size());
    if (stream == nullptr) {
        return std::nullopt;
    }
    auto const bound = deflateBound(stream, static_cast<uLong>(in.size()));
    stream->next_in = const_cast<Bytef*>(in.data()); // zlib does not write through it
    stream->avail_in = static_cast<uInt>(in.size());
    stream->next_out = out.reserve(bound);
    stream->avail_out = static_cast<uInt>(bound);
    if (::deflate(stream, Z_FINISH) != Z_STREAM_END) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(stream->total_out);
}

} // namespace

std::optional<std::size_t> deflate_whole(std::span<std::uint8_t const> in, recycled_buffer& out) {
    thread_local thread_deflaters deflaters;
    thread_local recent_entries recent;
    if (auto const* const known = recent.find(in)) {
        std::ranges::copy(*known, out.reserve(known->size()));
        return known->size();
    }
    auto const size = deflate_with(deflaters, in, out);
    if (size) {
        recent.add(in, {out.data(), *size});
    }
    return size;
}

streaming_deflater::streaming_deflater() {
    if (!initialise(stream_, largest_window_bits)) {
        throw std::bad_alloc{};
    }
    chunk_.reserve(chunk_size);
}

streaming_deflater::~streaming_deflater() {
    deflateEnd(&stream_);
}

bool streaming_deflater::reset() noexcept {
    return deflateReset(&stream_) == Z_OK;
}

bool streaming_deflater::deflate(std::span<std::uint8_t const> in, bool finish,
                                 fd_output& out) noexcept {
    stream_.next_in = const_cast<Bytef*>(in.data()); // zlib does not write through it
    stream_.avail_in = static_cast<uInt>(in.size());
    int const flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        stream_.next_out = chunk_.data();
        stream_.avail_out = static_cast<uInt>(chunk_size);
        int const status = ::deflate(&stream_, flush);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return false;
        }
        out.write({chunk_.data(), chunk_size - stream_.avail_out});
        bool const drained = stream_.avail_in == 0 && stream_.avail_out != 0;
        if (finish ? status == Z_STREAM_END : drained) {
            return true;
        }
    }
}

} // namespace talvora::data
