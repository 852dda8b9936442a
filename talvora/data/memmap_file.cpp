/*
 * Maps a whole file into memory and lets copies of memmap_file share that one mapping through a
 * shared pointer. map_whole_file opens the file, reads its size with fstat and maps all of it
 * shared, read-only or read-write; the descriptor lives only for the call. view and writable_view
 * build byte spans over the mapping, the writable one only when opened read_write.
 */
#include "talvora/data/memmap_file.hpp"

#include "talvora/data/file.hpp"
#include "talvora/error/raise.hpp"

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_opening{{.dormisk = 158}, L"Error opening file"};
constexpr localisation::catalogue_message error_getting_size{{.dormisk = 159},
                                                             L"Error getting file size"};
constexpr localisation::catalogue_message error_mapping{{.dormisk = 160},
                                                        L"Error creating file mapping"};

detail::unique_mapping map_whole_file(std::filesystem::path const& path, bool write) {
    auto const fd = open_regular_file(path, write ? O_RDWR : O_RDONLY, error_opening);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        raise_last_error(error_getting_size);
    }
    auto const size = static_cast<std::size_t>(status.st_size);
    // mmap does not accept a zero length, so an empty file keeps a default mapping and an empty
    // view.
    if (size == 0) {
        return {};
    }
    int const protection = write ? PROT_READ | PROT_WRITE : PROT_READ;
    // MAP_SHARED makes writes through writable_view reach the file; the mapping stays valid after
    // the descriptor is closed.
    void* const address = ::mmap(nullptr, size, protection, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED) {
        raise_last_error(error_mapping);
    }
    return detail::unique_mapping{address, size};
}

} // namespace

memmap_file::memmap_file(std::filesystem::path const& path, access mode)
    : mapping_{std::make_shared<detail::unique_mapping const>(
          map_whole_file(path, mode == access::read_write))},
      mode_{mode} {}

std::span<std::uint8_t const> memmap_file::view() const noexcept {
    return {static_cast<std::uint8_t const*>(mapping_->address()), mapping_->size()};
}

std::span<std::uint8_t> memmap_file::writable_view() const noexcept {
    // A read-only mapping yields an empty span instead of raising, matching noexcept.
    if (mode_ != access::read_write) {
        return {};
    }
    return {static_cast<std::uint8_t*>(mapping_->address()), mapping_->size()};
}

} // namespace talvora::data
