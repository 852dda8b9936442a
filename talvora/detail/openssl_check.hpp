#pragma once

#include "talvora/error/error_codes.hpp"
#include "talvora/localisation/translate.hpp"

#include <cstdint>
#include <source_location>
#include <string>
#include <type_traits>

namespace talvora::detail {

// Drains OpenSSL's error queue of this thread into one readable text ("library: reason",
// joined by "; "); empty when the queue held nothing.
std::wstring take_openssl_errors();

// A failure inside our own code that OpenSSL called back (a key whose private operation runs
// on a token) cannot cross OpenSSL as an exception: it is kept for this thread instead, and
// the raise_openssl_error that reports the failed OpenSSL call raises its code and details in
// place of the library's reasons. Draining the error queue forgets it.
void keep_callback_failure(std::uint32_t code, std::wstring details);

// Raises a winapi_error with `message`, `code` and the library's own reasons as details
// (the text of `code` when OpenSSL recorded none). Clears the error queue.
[[noreturn]] void raise_openssl_error(localisation::catalogue_message const& message,
                                      std::uint32_t code = error_code::nte_fail,
                                      std::source_location where = std::source_location::current());

// Checks the result of an OpenSSL call: a null pointer or a result of 0 or less fails.
template <typename Result>
Result check_openssl(Result result, localisation::catalogue_message const& message,
                     std::uint32_t code = error_code::nte_fail,
                     std::source_location where = std::source_location::current()) {
    bool failed = false;
    if constexpr (std::is_pointer_v<Result>) {
        failed = (result == nullptr);
    } else {
        failed = (result <= 0);
    }
    if (failed) {
        raise_openssl_error(message, code, where);
    }
    return result;
}

} // namespace talvora::detail
