/*
 * Out-of-line constructor of winapi_error that fills the details with the system's text for the
 * code.
 */
#include "talvora/error/exceptions.hpp"

#include "talvora/error/system_error_text.hpp"

namespace talvora {

winapi_error::winapi_error(std::wstring message, std::uint32_t code, std::source_location where)
    : detailed_runtime_error{std::move(message), system_error_text(code), where}, code_{code} {}

} // namespace talvora
