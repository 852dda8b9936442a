#pragma once

#include "talvora/detail/posix_handles.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace talvora::plugins {

// A plug-in library is at most this large; a larger file is not read.
inline constexpr std::size_t max_plugin_size = std::size_t{256} << 20;

// A plug-in file's bytes, read once into a memory file that is then sealed: nobody, this
// process included, can change, grow or shrink it any more. The host approves these bytes
// and the loader maps these bytes, so a file changed or replaced on disk after it was read
// changes neither.
class sealed_image {
public:
    // Reads the regular file `file`. "Error opening dynamic library" when it cannot be read,
    // is not a regular file, or is larger than max_plugin_size (code 223).
    static sealed_image copy_of(std::filesystem::path const& file);

    // Where the bytes came from.
    std::filesystem::path const& file() const noexcept { return file_; }
    // The memory file; the loader opens it as /proc/self/fd/N.
    int fd() const noexcept { return memory_.get(); }
    std::span<std::uint8_t const> bytes() const noexcept;

private:
    sealed_image(std::filesystem::path file, detail::unique_fd memory, detail::unique_mapping view)
        : file_{std::move(file)}, memory_{std::move(memory)}, view_{std::move(view)} {}

    std::filesystem::path file_;
    detail::unique_fd memory_;
    detail::unique_mapping view_;
};

} // namespace talvora::plugins
