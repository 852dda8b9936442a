/*
 * Turns OpenSSL failures into winapi_error exceptions. OpenSSL's per-thread error queue is drained
 * into one text. A failure kept from inside a callback, held per thread in kept_failure, wins over
 * the queue's reasons when the failure is raised. keep_callback_failure must run before control
 * goes back to OpenSSL, and raise_openssl_error after the failed call, on the same thread.
 */
#include "talvora/detail/openssl_check.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/text/utf.hpp"

#include <optional>
#include <utility>

#include <openssl/err.h>

namespace talvora::detail {
namespace {

struct callback_failure {
    std::uint32_t code;
    std::wstring details;
};

// One slot per thread, so only a raise on the thread where the callback ran can claim the failure;
// a second keep before a raise overwrites the first.
thread_local std::optional<callback_failure> kept_failure;

} // namespace

void keep_callback_failure(std::uint32_t code, std::wstring details) {
    // Also pushes an entry onto OpenSSL's queue so the enclosing call records an error; the "%s"
    // format keeps any percent signs in the details literal.
    ERR_raise_data(ERR_LIB_USER, ERR_R_OPERATION_FAIL, "%s",
                   text::wide_to_utf8_lenient(details).c_str());
    kept_failure = callback_failure{code, std::move(details)};
}

std::wstring take_openssl_errors() {
    kept_failure.reset();
    std::string text;
    std::string previous;
    char const* data = nullptr;
    int flags = 0;
    while (unsigned long const error =
               ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
        char const* const library = ERR_lib_error_string(error);
        char const* const reason = ERR_reason_error_string(error);
        std::string entry = library != nullptr ? library : "OpenSSL";
        entry += ": ";
        entry += reason != nullptr ? reason : "error " + std::to_string(ERR_GET_REASON(error));
        if (data != nullptr && (flags & ERR_TXT_STRING) != 0 && *data != '\0') {
            entry += " (";
            entry += data;
            entry += ")";
        }
        // Only an entry equal to the one just added is skipped; the same text further apart in the
        // queue is kept each time.
        if (entry == previous) {
            continue; // layers of the library often report the same reason twice
        }
        text += (text.empty() ? "" : "; ") + entry;
        previous = std::move(entry);
    }
    return text::utf8_to_wide_lenient(text);
}

void raise_openssl_error(localisation::catalogue_message const& message, std::uint32_t code,
                         std::source_location where) {
    // Taken before take_openssl_errors runs, because that call resets the slot.
    auto const failure = std::exchange(kept_failure, std::nullopt);
    std::wstring details = take_openssl_errors();
    if (failure) {
        code = failure->code;
        details = failure->details;
    }
    if (details.empty()) {
        details = system_error_text(code);
    }
    throw winapi_error{localisation::translate(message), std::move(details), code, where};
}

} // namespace talvora::detail
