#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace talvora {

// A growable byte array with shared ownership: copies share the same bytes, so results
// (hash values, signatures, entry contents) can be handed around without copying. Use
// `clone` for an independent copy.
class octet_buffer {
public:
    using value_type = std::uint8_t;
    using iterator = value_type*;
    using const_iterator = value_type const*;

    octet_buffer() : bytes_{std::make_shared<std::vector<value_type>>()} {}
    octet_buffer(std::initializer_list<value_type> bytes)
        : bytes_{std::make_shared<std::vector<value_type>>(bytes)} {}
    explicit octet_buffer(std::span<value_type const> bytes)
        : bytes_{std::make_shared<std::vector<value_type>>(bytes.begin(), bytes.end())} {}
    explicit octet_buffer(std::string_view bytes)
        : bytes_{std::make_shared<std::vector<value_type>>(bytes.begin(), bytes.end())} {}

    // A buffer of `size` zero bytes (a named constructor, so that octet_buffer{n} always
    // means the one byte n).
    static octet_buffer of_size(std::size_t size) {
        octet_buffer buffer;
        buffer.resize(size);
        return buffer;
    }

    octet_buffer clone() const { return octet_buffer{span()}; }

    value_type* data() noexcept { return bytes_->data(); }
    value_type const* data() const noexcept { return bytes_->data(); }
    std::size_t size() const noexcept { return bytes_->size(); }
    bool empty() const noexcept { return bytes_->empty(); }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }

    value_type& operator[](std::size_t i) noexcept { return (*bytes_)[i]; }
    value_type operator[](std::size_t i) const noexcept { return (*bytes_)[i]; }

    std::span<value_type> span() noexcept { return *bytes_; }
    std::span<value_type const> span() const noexcept { return *bytes_; }
    std::string_view as_chars() const noexcept {
        return {reinterpret_cast<char const*>(data()), size()};
    }

    void resize(std::size_t size) { bytes_->resize(size); }
    void reserve(std::size_t size) { bytes_->reserve(size); }
    void clear() noexcept { bytes_->clear(); }
    void push_back(value_type byte) { bytes_->push_back(byte); }
    void append(std::span<value_type const> bytes) {
        if (overlaps(bytes)) {
            std::vector<value_type> const copy(bytes.begin(), bytes.end());
            bytes_->insert(bytes_->end(), copy.begin(), copy.end());
        } else {
            bytes_->insert(bytes_->end(), bytes.begin(), bytes.end());
        }
    }

    friend bool operator==(octet_buffer const& a, octet_buffer const& b) noexcept {
        return std::ranges::equal(a.span(), b.span());
    }

private:
    bool overlaps(std::span<value_type const> bytes) const noexcept {
        return !bytes.empty() && std::less_equal<>{}(begin(), bytes.data()) &&
               std::less<>{}(bytes.data(), end());
    }

    std::shared_ptr<std::vector<value_type>> bytes_;
};

} // namespace talvora
