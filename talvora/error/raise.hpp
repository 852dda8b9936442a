#pragma once

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <source_location>
#include <string>

namespace talvora {

// Raises a winapi_error for the system error of the call that just failed (errno).
// errno is read before the message is translated, so the translation cannot disturb it.
[[noreturn]] void raise_last_error(localisation::catalogue_message const& message,
                                   std::source_location where = std::source_location::current());
[[noreturn]] void raise_last_error(std::wstring message,
                                   std::source_location where = std::source_location::current());

// Raises a winapi_error for a known system error number.
[[noreturn]] void raise_errno(int errno_value, localisation::catalogue_message const& message,
                              std::source_location where = std::source_location::current());

// Raises a winapi_error with `code` when `hr` is a failure result (negative).
void check_hresult(std::int32_t hr, localisation::catalogue_message const& message,
                   std::source_location where = std::source_location::current());

} // namespace talvora
