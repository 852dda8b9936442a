#pragma once

#include "talvora/detail/posix_handles.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace talvora::data {

// A whole file mapped into memory. Copies share the mapping; it is unmapped when the last
// copy goes. An empty file gives an empty view.
class memmap_file {
public:
    enum class access { read_only, read_write };

    // Opens `path` and maps all of it; the file descriptor is closed again at once.
    explicit memmap_file(std::filesystem::path const& path, access mode = access::read_only);

    std::span<std::uint8_t const> view() const noexcept;
    // Empty unless mapped read_write.
    std::span<std::uint8_t> writable_view() const noexcept;
    std::size_t size() const noexcept { return mapping_->size(); }

private:
    std::shared_ptr<detail::unique_mapping const> mapping_;
    access mode_;
};

} // namespace talvora::data
