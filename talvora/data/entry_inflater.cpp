#include "talvora/data/entry_inflater.hpp"

#include "talvora/data/zip_writer.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <zlib.h>

namespace talvora::data {
namespace {

constexpr std::size_t scratch_size = 32768;

// A raw inflater and its output scratch, made once per thread and reset for each entry.
class thread_inflater {
public:
    thread_inflater() : scratch_{std::make_unique_for_overwrite<std::uint8_t[]>(scratch_size)} {
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    }
    thread_inflater(thread_inflater const&) = delete;
    thread_inflater& operator=(thread_inflater const&) = delete;
    ~thread_inflater() {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }

    // The CRC-32 and length of what `deflated` inflates to, when it is one complete deflate
    // stream of at most `limit` bytes.
    bool inflate_all(std::span<std::uint8_t const> deflated, std::uint64_t limit,
                     std::uint32_t& crc, std::uint64_t& produced) {
        if (!ready_ || deflated.size() > UINT_MAX || inflateReset(&stream_) != Z_OK) {
            return false;
        }
        stream_.next_in = const_cast<Bytef*>(deflated.data()); // zlib does not write through it
        stream_.avail_in = static_cast<uInt>(deflated.size());
        crc = 0;
        produced = 0;
        for (;;) {
            stream_.next_out = scratch_.get();
            stream_.avail_out = static_cast<uInt>(scratch_size);
            int const status = ::inflate(&stream_, Z_NO_FLUSH);
            auto const got = scratch_size - stream_.avail_out;
            produced += got;
            if (produced > limit || (status != Z_OK && status != Z_STREAM_END)) {
                return false;
            }
            crc = static_cast<std::uint32_t>(crc32(crc, scratch_.get(), static_cast<uInt>(got)));
            if (status == Z_STREAM_END) {
                return true;
            }
        } // a stream cut short ends in Z_BUF_ERROR once the input is used up
    }

private:
    z_stream stream_{};
    bool ready_ = false;
    std::unique_ptr<std::uint8_t[]> scratch_;
};

} // namespace

bool stored_data_checks_out(std::span<std::uint8_t const> stored, std::uint16_t method,
                            std::uint32_t crc, std::uint64_t size) {
    if (method == zip_method_stored) {
        return stored.size() == size && stored.size() <= UINT_MAX &&
               crc32(0, stored.data(), static_cast<uInt>(stored.size())) == crc;
    }
    if (method != zip_method_deflated) {
        return false;
    }
    thread_local thread_inflater inflater;
    std::uint32_t found_crc = 0;
    std::uint64_t produced = 0;
    return inflater.inflate_all(stored, size, found_crc, produced) && produced == size &&
           found_crc == crc;
}

} // namespace talvora::data
