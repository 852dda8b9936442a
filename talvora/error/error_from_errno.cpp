/*
 * Maps errno values onto the Windows-style error codes through a fixed table, searched in order.
 * An unmatched value falls back to a flagged form that keeps the errno number. Several errno
 * values share one code.
 */
#include "talvora/error/error_codes.hpp"

#include <array>
#include <cerrno>
#include <utility>

namespace talvora {
namespace {

namespace ec = error_code;

// Linear search from the top; if two errno names share a number on some platform, the earlier pair
// wins.
constexpr auto errno_codes = std::to_array<std::pair<int, std::uint32_t>>({
    {0, ec::success},
    {EPERM, ec::access_denied},
    {ENOENT, ec::file_not_found},
    {EIO, ec::io_device},
    {ENXIO, ec::file_not_found},
    {E2BIG, ec::invalid_parameter},
    {EBADF, ec::invalid_handle},
    {ENOMEM, ec::not_enough_memory},
    {EACCES, ec::access_denied},
    {EBUSY, ec::busy},
    {EEXIST, ec::file_exists},
    {EXDEV, ec::not_same_device},
    {ENOTDIR, ec::directory_invalid},
    {EINVAL, ec::invalid_parameter},
    {ENFILE, ec::too_many_open_files},
    {EMFILE, ec::too_many_open_files},
    {EFBIG, ec::disk_full},
    {ENOSPC, ec::disk_full},
    {EROFS, ec::write_protect},
    {EMLINK, ec::too_many_links},
    {EPIPE, ec::broken_pipe},
    {ENAMETOOLONG, ec::filename_too_long},
    {ENOTEMPTY, ec::dir_not_empty},
    {ELOOP, ec::cant_resolve_filename},
    {EILSEQ, ec::no_unicode_translation},
    {ENOTSUP, ec::not_supported},
    {ECANCELED, ec::operation_aborted},
    {ETIMEDOUT, ec::timeout},
    {EDQUOT, ec::disk_full},
});

} // namespace

std::uint32_t error_code_from_errno(int errno_value) noexcept {
    for (auto const& [number, code] : errno_codes) {
        if (number == errno_value) {
            return code;
        }
    }
    // Only the low 16 bits are kept: errno 71 gives 0x20000047, and -1 gives 0x2000FFFF.
    return ec::errno_flag | (static_cast<std::uint32_t>(errno_value) & 0xFFFF);
}

} // namespace talvora
