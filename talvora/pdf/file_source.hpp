#pragma once

#include "talvora/data/file.hpp"
#include "talvora/pdf/byte_source.hpp"

#include <filesystem>

namespace talvora::pdf {

// A PDF file opened for reading. Its size is queried once: a size that cannot be queried
// raises "Error querying file size" (110) with the system's error, a file of 4 GiB or more
// the same text under 109 with code 223 (file too large).
class file_source final : public byte_source {
public:
    explicit file_source(std::filesystem::path const& path);
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const override;

private:
    data::input_file file_;
    std::uint64_t size_ = 0;
};

} // namespace talvora::pdf
