/*
 * Parses a wide URL text with libcurl's URL parser and keeps the parts an HTTP request needs. The
 * text is first converted to UTF-8, then handed to a curl URL handle, and each part is read back
 * and converted to wide text. Every failure is raised as a winapi_error carrying the translated
 * "Error parsing url" and a code for the kind of failure.
 */
#include "talvora/utils/url.hpp"

#include "talvora/detail/curl_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/utf.hpp"

#include <charconv>
#include <optional>
#include <string>

namespace talvora::utils {
namespace {

constexpr localisation::catalogue_message error_parsing{{.sorvane = 125, .dormisk = 151},
                                                        L"Error parsing url"};

[[noreturn]] void raise_parse_error(std::uint32_t code) {
    throw winapi_error{localisation::translate(error_parsing), code};
}

// One part of a parsed URL; empty when the URL does not have it.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, flags) != CURLUE_OK) {
        return std::nullopt;
    }
    // The curl-allocated string is handed to an owner before the copy, so it is released even if
    // the copy throws.
    detail::curl_string_ptr const owned{raw};
    return std::string{owned.get()};
}

std::uint16_t parse_port(std::string const& digits) {
    unsigned int port = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole text must be digits and the value must lie in 1..65535: "8080" gives 8080, while
    // "80x" fails on end, "0" fails, and "70000" fails the range check.
    if (error != std::errc{} || end != digits.data() + digits.size() || port == 0 || port > 65535) {
        raise_parse_error(error_code::winhttp_invalid_url);
    }
    return static_cast<std::uint16_t>(port);
}

} // namespace

url::url(std::wstring_view text) : text_{text} {
    detail::curl_url_ptr const handle{curl_url()};
    if (!handle) {
        raise_parse_error(error_code::not_enough_memory);
    }
    std::string const narrow = wide_to_utf8(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, narrow.c_str(), 0) != CURLUE_OK) {
        raise_parse_error(error_code::winhttp_invalid_url);
    }
    auto const scheme = part(handle.get(), CURLUPART_SCHEME);
    // A missing scheme is an empty optional, which equals neither literal, so it is raised as an
    // unrecognized scheme too.
    if (scheme != "http" && scheme != "https") {
        raise_parse_error(error_code::winhttp_unrecognized_scheme);
    }
    auto const host = part(handle.get(), CURLUPART_HOST);
    auto const port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) {
        raise_parse_error(error_code::winhttp_invalid_url);
    }
    scheme_ = utf8_to_wide(*scheme);
    host_name_ = utf8_to_wide(*host);
    port_ = parse_port(*port);
    // A URL without a path gets "/", keeping the rule that path() starts with "/".
    path_ = utf8_to_wide(part(handle.get(), CURLUPART_PATH).value_or("/"));
    if (auto const query = part(handle.get(), CURLUPART_QUERY)) {
        extra_info_ = L"?" + utf8_to_wide(*query);
    }
}

} // namespace talvora::utils
