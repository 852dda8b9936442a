#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace talvora::utils {

// A fixed-size buffer for a passphrase or password. It never reallocates, so no copy of
// the secret is left behind in freed memory, and it is overwritten with zeros when it goes.
class secret_buffer {
public:
    // Characters it can hold; a terminating zero always follows them.
    static constexpr std::size_t capacity = 1023;

    secret_buffer();
    secret_buffer(secret_buffer&&) noexcept = default;
    // Wipes what this buffer held before it takes the other's storage.
    secret_buffer& operator=(secret_buffer&& other) noexcept;
    ~secret_buffer();

    // Keeps at most `capacity` characters; returns false when the text was longer.
    bool assign(std::string_view text) noexcept;
    void clear() noexcept;

    char* data() noexcept { return bytes_.get(); }
    char const* c_str() const noexcept { return bytes_.get(); }
    std::string_view view() const noexcept { return {bytes_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // After writing into data() directly.
    void set_size(std::size_t size) noexcept;

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

} // namespace talvora::utils
