/*
 * Turns failed system calls into winapi_error exceptions that carry a translated message, a
 * numeric code and the caller's source location. errno values become codes through
 * error_code_from_errno, and negative results keep their bit pattern as the unsigned code.
 */
#include "talvora/error/raise.hpp"

#include "talvora/error/error_codes.hpp"

#include <cerrno>

namespace talvora {

void raise_errno(int errno_value, localisation::catalogue_message const& message,
                 std::source_location where) {
    throw winapi_error{localisation::translate(message), error_code_from_errno(errno_value), where};
}

void raise_last_error(localisation::catalogue_message const& message, std::source_location where) {
    raise_errno(errno, message, where);
}

void raise_last_error(std::wstring message, std::source_location where) {
    // errno is copied before anything else runs, so nothing done while building the exception can
    // change it.
    int const errno_value = errno;
    throw winapi_error{std::move(message), error_code_from_errno(errno_value), where};
}

void check_hresult(std::int32_t hr, localisation::catalogue_message const& message,
                   std::source_location where) {
    if (hr < 0) {
        // The cast keeps the bit pattern, so -1 becomes 0xFFFFFFFF.
        throw winapi_error{localisation::translate(message), static_cast<std::uint32_t>(hr), where};
    }
}

} // namespace talvora
