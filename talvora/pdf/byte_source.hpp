#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace talvora::pdf {

// The bytes of a PDF file, read at any offset: the sequential scan reads it from start to
// end, the cross-reference reader and the dictionary captures read pieces back.
class byte_source {
public:
    virtual ~byte_source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `buffer` from `offset`; fewer bytes only where the data ends. Returns how many.
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const = 0;

    // The bytes [offset, offset + length), shortened where the data ends.
    std::string read_range(std::uint64_t offset, std::size_t length) const;
};

// Bytes held in memory (a decoded object stream, a fuzzer's input).
class memory_source final : public byte_source {
public:
    explicit memory_source(std::span<std::uint8_t const> bytes) : bytes_{bytes} {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

private:
    std::span<std::uint8_t const> bytes_;
};

} // namespace talvora::pdf
