#pragma once

#include <cstdint>
#include <string>

namespace talvora {

// A sentence describing an error code: our own text for the codes the system uses,
// the C library's description for system errors we have no sentence for, "Unknown
// WinHTTP error" inside the HTTP range and "Unknown WINAPI error" for the rest.
std::wstring system_error_text(std::uint32_t code);

} // namespace talvora
