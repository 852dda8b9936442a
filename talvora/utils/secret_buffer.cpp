/*
 * Holds a secret in one heap block of capacity + 1 bytes, allocated once, handed over by pointer
 * on a move, and wiped with OPENSSL_cleanse before new contents or its release.
 */
#include "talvora/utils/secret_buffer.hpp"

#include <algorithm>
#include <utility>

#include <openssl/crypto.h>

namespace talvora::utils {

secret_buffer::secret_buffer() : bytes_{std::make_unique<char[]>(capacity + 1)} {}

secret_buffer::~secret_buffer() {
    clear();
}

secret_buffer& secret_buffer::operator=(secret_buffer&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool secret_buffer::assign(std::string_view text) noexcept {
    clear();
    size_ = std::min(text.size(), capacity);
    std::copy_n(text.data(), size_, bytes_.get());
    return size_ == text.size();
}

void secret_buffer::set_size(std::size_t size) noexcept {
    // Clamping keeps the terminator's index within the capacity + 1 bytes: set_size(5000) gives
    // size 1023 and a zero at index 1023.
    size_ = std::min(size, capacity);
    bytes_[size_] = '\0';
}

void secret_buffer::clear() noexcept {
    // A moved-from buffer has no storage, so only its size is reset.
    if (bytes_) {
        OPENSSL_cleanse(bytes_.get(), capacity + 1);
    }
    size_ = 0;
}

} // namespace talvora::utils
