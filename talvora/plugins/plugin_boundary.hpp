#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

// How errors cross between a plug-in and its host.
//
// For plug-in authors: no exception may leave a function your plug-in exports. An exception
// thrown across the C boundary, caught by the host and kept after your library is unloaded,
// would point into code and data that are gone (its type, its texts, where it was raised).
// Wrap the body of every export in guarded_export instead:
//
//     extern "C" void talvora_signer_sign_file(talvora_file_signer_handle handle,
//                                              wchar_t const* path) {
//         talvora::plugins::guarded_export([&] { signer_of(handle).sign(path); });
//     }
//
// guarded_export runs the body; when it raises, it copies the error into this thread's
// error slot, which lives in the core library that host and plug-in share, and the export
// returns a zero value of its result type (nullptr, 0, nothing). Raise the core's error
// classes (talvora/error/exceptions.hpp) as you would anywhere else.
//
// For the host: every call into a plug-in empties the slot first and, once the plug-in
// returned, raises a copy of what the slot holds, made by the host: an error of the core's
// classes arrives as the same class (exception, runtime_error, detailed_runtime_error,
// winapi_error, http_error; a class derived from one of them arrives as that one) with the
// same message, details, code and HTTP status; std::bad_alloc as std::bad_alloc; another
// std::exception as a runtime_error with its what() text; anything else as a bare
// exception. Where it was raised inside the plug-in is not carried; the copy names the
// host's call.
namespace talvora::plugins {

// An error on its way out of a plug-in: plain values, owned by nobody but the slot.
struct carried_error {
    enum class kind {
        exception,
        runtime_error,
        detailed_runtime_error,
        winapi_error,
        http_error,
        out_of_memory,
    };
    kind what = kind::exception;
    std::wstring message{};
    std::wstring details{};
    std::uint32_t code = 0; // the winapi_error's code or the http_error's status
};

// Copies the exception being handled into this thread's slot. Call it only inside a catch
// block; it never raises (an error it cannot copy is kept as running out of memory).
void keep_current_exception() noexcept;

// Runs an export's body; see above.
template <typename Body>
auto guarded_export(Body&& body) noexcept -> std::invoke_result_t<Body&> {
    using result = std::invoke_result_t<Body&>;
    try {
        return body();
    } catch (...) {
        keep_current_exception();
    }
    if constexpr (!std::is_void_v<result>) {
        return result{};
    }
}

// The host's side.

// Empties this thread's slot and returns what it held.
std::optional<carried_error> take_carried_error() noexcept;

// Raises the host's copy of a carried error.
[[noreturn]] void raise_carried_error(carried_error error);

} // namespace talvora::plugins
