#include "talvora/detail/openssl_check.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/text/utf.hpp"

#include <openssl/err.h>

namespace talvora::detail {

std::wstring take_openssl_errors() {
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
    std::wstring details = take_openssl_errors();
    if (details.empty()) {
        details = system_error_text(code);
    }
    throw winapi_error{localisation::translate(message), std::move(details), code, where};
}

} // namespace talvora::detail
