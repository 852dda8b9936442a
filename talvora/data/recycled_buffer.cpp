#include "talvora/data/recycled_buffer.hpp"

#include <mutex>
#include <utility>

namespace talvora::data {
namespace {

// Enough for the buffers of a few archives open at once on each of a few threads; more
// are freed when they come back.
constexpr std::size_t kept_buffers = 32;
// A buffer grown beyond this (a large entry) is freed rather than kept.
constexpr std::size_t largest_kept = 1024 * 1024;

struct buffer_pool {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> free;
};

buffer_pool& pool() {
    static buffer_pool shared;
    return shared;
}

} // namespace

recycled_buffer::recycled_buffer() {
    auto& buffers = pool();
    std::scoped_lock const lock{buffers.mutex};
    if (!buffers.free.empty()) {
        bytes_ = std::move(buffers.free.back());
        buffers.free.pop_back();
    }
}

recycled_buffer::~recycled_buffer() {
    give_back();
}

void recycled_buffer::give_back() noexcept {
    auto bytes = std::exchange(bytes_, {});
    if (bytes.empty() || bytes.size() > largest_kept) {
        return;
    }
    auto& buffers = pool();
    std::scoped_lock const lock{buffers.mutex};
    if (buffers.free.size() < kept_buffers) {
        buffers.free.push_back(std::move(bytes)); // moving a vector does not allocate
    }
}

std::uint8_t* recycled_buffer::reserve(std::size_t size) {
    if (bytes_.size() < size) {
        bytes_.resize(size);
    }
    return bytes_.data();
}

} // namespace talvora::data
