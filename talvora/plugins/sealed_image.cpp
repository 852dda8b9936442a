/*
 * Snapshots a plug-in file into a sealed memory file and maps it read-only: the source is copied
 * with a size bound, seals fix contents and size, then the view is mapped.
 */
#include "talvora/plugins/sealed_image.hpp"

#include "talvora/data/file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/plugins/library_messages.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>

namespace talvora::plugins {
namespace {

// Copies all of `from` into `to`; returns the number of bytes.
std::size_t copy_bounded(int from, int to) {
    std::size_t copied = 0;
    for (;;) {
        // Asking for one byte past the limit detects a larger file: with a 268435456-byte limit, a
        // file of exactly that size ends with a request of 1 returning 0, and a bigger one yields
        // that extra byte and raises.
        ssize_t const sent = ::sendfile(to, from, nullptr, max_plugin_size + 1 - copied);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0) {
            raise_last_error(error_opening_library);
        }
        if (sent == 0) {
            return copied;
        }
        copied += static_cast<std::size_t>(sent);
        if (copied > max_plugin_size) {
            throw winapi_error{localisation::translate(error_opening_library),
                               error_code::file_too_large};
        }
    }
}

detail::unique_mapping map_read_only(int fd, std::size_t size) {
    if (size == 0) {
        // mmap refuses a zero length, so an empty file gets an empty mapping.
        return {};
    }
    void* const address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        raise_last_error(error_opening_library);
    }
    return {address, size};
}

} // namespace

sealed_image sealed_image::copy_of(std::filesystem::path const& file) {
    auto const source = data::open_regular_file(file, O_RDONLY, error_opening_library);
    // Sealing must be allowed at creation; close-on-exec keeps the file out of programs this
    // process starts.
    detail::unique_fd memory{::memfd_create("plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (!memory) {
        raise_last_error(error_opening_library);
    }
    auto const size = copy_bounded(source.get(), memory.get());
    // Seals come after the copy, since the write seal would refuse further writes.
    if (::fcntl(memory.get(), F_ADD_SEALS,
                F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
        raise_last_error(error_opening_library);
    }
    auto view = map_read_only(memory.get(), size);
    return {file, std::move(memory), std::move(view)};
}

std::span<std::uint8_t const> sealed_image::bytes() const noexcept {
    return {static_cast<std::uint8_t const*>(view_.address()), view_.size()};
}

} // namespace talvora::plugins
