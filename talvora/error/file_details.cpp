/*
 * Puts a file's path in front of error details, converting the path to wide text leniently, and
 * copies a winapi_error with such details without naming the file twice.
 */
#include "talvora/error/file_details.hpp"

#include "talvora/text/utf.hpp"

namespace talvora {

std::wstring file_details(std::filesystem::path const& file, std::wstring_view what_happened) {
    return text::utf8_to_wide_lenient(file.string()) + L": " + std::wstring{what_happened};
}

winapi_error about_file(winapi_error const& error, std::filesystem::path const& file,
                        std::source_location where) {
    auto const name = text::utf8_to_wide_lenient(file.string());
    // A plain prefix test on the text, so details that begin with a longer path that starts with
    // this one also count as already naming the file.
    if (error.details().starts_with(name)) {
        return winapi_error{error.message(), error.details(), error.code(), where};
    }
    return winapi_error{error.message(), file_details(file, error.details()), error.code(), where};
}

} // namespace talvora
