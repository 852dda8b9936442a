#pragma once

#include "talvora/asn1/decoding_error.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace talvora::asn1 {

// A buffered, forward-only octet input, the bottom of every reader chain. Derived sources
// only say where the next chunk comes from; reading, peeking and counting are done here
// without virtual calls. When the input runs dry where an octet is needed, the end-of-data
// handler runs; it must raise, and if it returns the source raises decoding_error itself.
class byte_source {
public:
    using end_of_data_handler = std::function<void()>;

    byte_source(byte_source const&) = delete;
    byte_source& operator=(byte_source const&) = delete;
    virtual ~byte_source() = default;

    decoding_limits const& limits() const noexcept { return limits_; }
    std::uint64_t position() const noexcept { return position_; }
    std::uint32_t depth() const noexcept { return 0; }
    byte_source& source() noexcept { return *this; }

    // Octets that can still be read, when the source knows its size.
    std::optional<std::uint64_t> limit() const noexcept {
        if (!total_size_) {
            return std::nullopt;
        }
        return *total_size_ - position_;
    }

    // True when the input has no more octets.
    bool at_end() { return current_ == end_ && !next_chunk_available(); }

    std::uint8_t peek() {
        ensure_octet();
        return *current_;
    }

    void advance() {
        ensure_octet();
        ++current_;
        ++position_;
    }

    // The octets that can be read without fetching another chunk (never empty).
    std::span<std::uint8_t const> contiguous() {
        ensure_octet();
        return {current_, end_};
    }

    // Consumes `count` octets of what contiguous() returned.
    void advance(std::size_t count) {
        if (count > static_cast<std::size_t>(end_ - current_)) {
            raise_decoding_error(decoding_rule::input_ended);
        }
        current_ += count;
        position_ += count;
    }

protected:
    byte_source(decoding_limits limits, end_of_data_handler on_end_of_data,
                std::optional<std::uint64_t> total_size)
        : limits_{limits}, on_end_of_data_{std::move(on_end_of_data)}, total_size_{total_size} {}

    // The next chunk of the input, valid until the next call; empty when the input ended.
    virtual std::span<std::uint8_t const> next_chunk() = 0;

private:
    bool next_chunk_available() {
        auto const chunk = next_chunk();
        current_ = chunk.data();
        end_ = chunk.data() + chunk.size();
        return !chunk.empty();
    }

    void ensure_octet() {
        if (current_ != end_ || next_chunk_available()) {
            return;
        }
        if (on_end_of_data_) {
            on_end_of_data_();
        }
        raise_decoding_error(decoding_rule::input_ended);
    }

    decoding_limits limits_;
    end_of_data_handler on_end_of_data_;
    std::optional<std::uint64_t> total_size_;
    std::uint64_t position_ = 0;
    std::uint8_t const* current_ = nullptr;
    std::uint8_t const* end_ = nullptr;
};

// Octets already in memory, delivered as one chunk: used to decode what was captured from an
// enclosing element. Running past the end raises decoding_error.
class memory_source final : public byte_source {
public:
    explicit memory_source(octet_buffer octets, decoding_limits limits = {})
        : byte_source{limits, nullptr, octets.size()}, octets_{std::move(octets)} {}

private:
    std::span<std::uint8_t const> next_chunk() override {
        if (delivered_) {
            return {};
        }
        delivered_ = true;
        return octets_.span();
    }

    octet_buffer const octets_;
    bool delivered_ = false;
};

// Octets read from a stream in chunks, for replies that are not held in memory as a whole.
// The handler decides what running dry means to the caller; by default it is a decoding
// error like any other truncation. A stream that fails counts as ended.
class stream_source final : public byte_source {
public:
    static constexpr std::size_t default_chunk_size = 32768;

    explicit stream_source(std::istream& in, end_of_data_handler on_end_of_data = nullptr,
                           decoding_limits limits = {}, std::size_t chunk_size = default_chunk_size)
        : byte_source{limits, std::move(on_end_of_data), std::nullopt}, in_{in},
          chunk_(chunk_size == 0 ? 1 : chunk_size) {}

private:
    std::span<std::uint8_t const> next_chunk() override {
        if (!in_) {
            return {};
        }
        in_.read(reinterpret_cast<char*>(chunk_.data()),
                 static_cast<std::streamsize>(chunk_.size()));
        return std::span<std::uint8_t const>{chunk_}.first(static_cast<std::size_t>(in_.gcount()));
    }

    std::istream& in_;
    std::vector<std::uint8_t> chunk_;
};

} // namespace talvora::asn1
