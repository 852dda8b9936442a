/*
 * Opens a PDF file for reading, queries its size once with fstat at construction, and serves reads
 * at absolute offsets clipped to that size. A file whose size cannot be queried or reaches
 * limits.file_size is refused before any read.
 */
#include "talvora/pdf/file_source.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/pdf/limits.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message size_unknown{{.dormisk = 110},
                                                       L"Error querying file size"};
constexpr localisation::catalogue_message size_too_large{{.dormisk = 109},
                                                         L"Error querying file size"};

std::uint64_t size_of(data::input_file const& file) {
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0) {
        // Raises with the system's error from the failed fstat.
        raise_last_error(size_unknown);
    }
    auto const size = static_cast<std::uint64_t>(status.st_size);
    if (size >= limits.file_size) {
        // A size at or above the limit is refused with code file_too_large.
        throw winapi_error{localisation::translate(size_too_large), error_code::file_too_large};
    }
    return size;
}

} // namespace

file_source::file_source(std::filesystem::path const& path)
    : file_{data::open_input_file(path)}, size_{size_of(file_)} {}

std::size_t file_source::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (offset >= size_) {
        // At or past the end nothing is read and no system call is made.
        return 0;
    }
    // Reads stop at the recorded size: with size 100, offset 90 and a 64-byte buffer, 10 bytes are
    // asked for.
    auto const wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    // The count returned is what data::read_at reports, which may be fewer than asked for.
    return data::read_at(file_.fd(), buffer.first(wanted), static_cast<std::int64_t>(offset));
}

} // namespace talvora::pdf
