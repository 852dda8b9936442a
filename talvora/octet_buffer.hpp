#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora {

// A byte array with value semantics and shared storage: copies are cheap because they share
// the bytes, and a change made through one buffer is never seen through another. Every
// writable access (the non-const `data`, `span`, `begin`, `end` and `operator[]`, and every
// member that changes the size) first gives the buffer bytes of its own when others share
// them (copy on write). Buffers shared between threads are safe in the same way: one thread
// changing its buffer never changes the bytes another thread reads. An empty buffer owns no
// storage and allocates nothing.
//
// Read through a const buffer (`std::as_const`) where nothing is written, so that reading
// never copies. A pointer, span or reference obtained through writable access writes to
// this buffer only until the buffer is copied or its size changes.
class octet_buffer {
public:
    using value_type = std::uint8_t;
    using iterator = value_type*;
    using const_iterator = value_type const*;

    octet_buffer() noexcept = default;
    octet_buffer(std::initializer_list<value_type> bytes)
        : storage_{storage_for(bytes.begin(), bytes.end())} {}
    explicit octet_buffer(std::span<value_type const> bytes)
        : storage_{storage_for(bytes.begin(), bytes.end())} {}
    explicit octet_buffer(std::string_view bytes)
        : storage_{storage_for(bytes.begin(), bytes.end())} {}
    // Takes the vector's bytes without copying them.
    explicit octet_buffer(std::vector<value_type>&& bytes)
        : storage_{bytes.empty() ? nullptr
                                 : std::make_unique<shared_bytes>(std::move(bytes)).release()} {}

    octet_buffer(octet_buffer const& other) noexcept : storage_{other.storage_} {
        if (storage_ != nullptr) {
            storage_->owners.fetch_add(1, std::memory_order_relaxed);
        }
    }
    octet_buffer(octet_buffer&& other) noexcept
        : storage_{std::exchange(other.storage_, nullptr)} {}
    octet_buffer& operator=(octet_buffer const& other) noexcept {
        octet_buffer{other}.swap(*this);
        return *this;
    }
    octet_buffer& operator=(octet_buffer&& other) noexcept {
        octet_buffer{std::move(other)}.swap(*this);
        return *this;
    }
    ~octet_buffer() { release(); }

    void swap(octet_buffer& other) noexcept { std::swap(storage_, other.storage_); }

    // A buffer of `size` zero bytes (a named constructor, so that octet_buffer{n} always
    // means the one byte n).
    static octet_buffer of_size(std::size_t size) {
        octet_buffer buffer;
        buffer.resize(size);
        return buffer;
    }

    std::size_t size() const noexcept { return storage_ == nullptr ? 0 : storage_->bytes.size(); }
    bool empty() const noexcept { return size() == 0; }

    // Reading. Temporaries read through these too, so they never copy.
    value_type const* data() const& noexcept {
        return storage_ == nullptr ? nullptr : storage_->bytes.data();
    }
    const_iterator begin() const& noexcept { return data(); }
    const_iterator end() const& noexcept { return data() + size(); }
    value_type operator[](std::size_t i) const& noexcept { return data()[i]; }
    std::span<value_type const> span() const& noexcept { return {data(), size()}; }
    std::string_view as_chars() const noexcept {
        return {reinterpret_cast<char const*>(data()), size()};
    }

    // Writing: the bytes become this buffer's own first.
    value_type* data() & { return empty() ? nullptr : own_bytes().data(); }
    iterator begin() & { return data(); }
    iterator end() & {
        auto* const first = data();
        return first + size();
    }
    value_type& operator[](std::size_t i) & { return own_bytes()[i]; }
    std::span<value_type> span() & {
        auto* const first = data();
        return {first, size()};
    }

    void resize(std::size_t size) {
        if (size == 0) {
            clear();
        } else if (size != this->size()) {
            own_bytes(size > this->size() ? size - this->size() : 0).resize(size);
        }
    }
    void reserve(std::size_t capacity) {
        if (capacity > size()) {
            own_bytes(capacity - size()).reserve(capacity);
        }
    }
    // Keeps the storage for reuse when it is this buffer's alone.
    void clear() noexcept {
        if (owns_alone()) {
            storage_->bytes.clear();
        } else {
            release();
        }
    }
    void push_back(value_type byte) { own_bytes(1).push_back(byte); }
    void append(std::span<value_type const> bytes);

    friend bool operator==(octet_buffer const& a, octet_buffer const& b) noexcept {
        return std::ranges::equal(a.span(), b.span());
    }

private:
    struct shared_bytes {
        explicit shared_bytes(std::vector<value_type>&& initial) : bytes{std::move(initial)} {}
        template <class Iterator>
        shared_bytes(Iterator first, Iterator last) : bytes(first, last) {}

        std::atomic<std::size_t> owners{1};
        std::vector<value_type> bytes;
    };

    // New storage holding a copy of the octets; none for no octets.
    template <class Iterator>
    static shared_bytes* storage_for(Iterator first, Iterator last) {
        return first == last ? nullptr : std::make_unique<shared_bytes>(first, last).release();
    }

    // The acquire pairs with the release of other owners letting go, so that their last
    // reads of the bytes happen before this buffer writes to them.
    bool owns_alone() const noexcept {
        return storage_ != nullptr && storage_->owners.load(std::memory_order_acquire) == 1;
    }

    // A private copy of the bytes with room for `growth` more. The current storage stays
    // held until the caller adopts the copy, so the caller may still read from it.
    std::unique_ptr<shared_bytes> private_copy(std::size_t growth) const {
        std::vector<value_type> bytes;
        bytes.reserve(size() + growth);
        bytes.assign(begin(), end());
        return std::make_unique<shared_bytes>(std::move(bytes));
    }

    void adopt(std::unique_ptr<shared_bytes> storage) noexcept {
        release();
        storage_ = storage.release();
    }

    // The bytes, made this buffer's own first when it shares them (or has none).
    std::vector<value_type>& own_bytes(std::size_t growth = 0) {
        if (!owns_alone()) [[unlikely]] {
            adopt_private_copy(growth);
        }
        return storage_->bytes;
    }

    // Kept out of line, so that writers inline only the ownership test.
    [[gnu::noinline]] void adopt_private_copy(std::size_t growth) { adopt(private_copy(growth)); }

    bool overlaps(std::span<value_type const> bytes) const noexcept {
        return std::less_equal<>{}(begin(), bytes.data()) && std::less<>{}(bytes.data(), end());
    }

    // The last owner frees the storage. An owner that is alone needs no atomic decrement:
    // nobody else holds the storage, so nobody can start sharing it.
    void release() noexcept {
        auto* const storage = std::exchange(storage_, nullptr);
        if (storage == nullptr) {
            return;
        }
        if (storage->owners.load(std::memory_order_acquire) == 1 ||
            storage->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::unique_ptr<shared_bytes> const last_owner{storage};
        }
    }

    shared_bytes* storage_ = nullptr;
};

inline void octet_buffer::append(std::span<value_type const> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!owns_alone()) {
        // `bytes` may lie in the shared storage, which stays held until the copy is adopted.
        auto copy = private_copy(bytes.size());
        copy->bytes.insert(copy->bytes.end(), bytes.begin(), bytes.end());
        adopt(std::move(copy));
        return;
    }
    auto& own = storage_->bytes;
    if (overlaps(bytes)) {
        // The source moves when the vector grows: remember it by position.
        auto const from = static_cast<std::size_t>(bytes.data() - own.data());
        auto const old_size = own.size();
        own.resize(old_size + bytes.size());
        std::copy_n(own.begin() + static_cast<std::ptrdiff_t>(from), bytes.size(),
                    own.begin() + static_cast<std::ptrdiff_t>(old_size));
    } else {
        own.insert(own.end(), bytes.begin(), bytes.end());
    }
}

} // namespace talvora
