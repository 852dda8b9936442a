#pragma once

#include <cstdint>
#include <string>

#include <curl/curl.h>

namespace talvora::data::http {

// What is known about a failed attempt when libcurl gives up on it.
struct failed_transfer {
    CURLcode result = CURLE_OK;
    long verify_result = 0;             // OpenSSL's verdict on the server certificate
    bool certificate_requested = false; // the server asked for a client certificate
    bool certificate_choice_unset = true;
    bool reused_connection = false; // the attempt went over a kept-alive connection
    bool response_started = false;  // a status line had arrived
    long redirects = 0;             // redirects followed before the failure
    std::string host{};             // the server the request was for
};

// The HTTP transport error number (12xxx) that stands for the failure, as the send loop and
// the error texts know them.
std::uint32_t transport_error_code(failed_transfer const& failure) noexcept;

// What the user is told about the failure with that code: the system's text for it, or a
// more precise one where the failure says more (a refused redirect, a server certificate
// for another host name).
std::wstring transport_error_text(failed_transfer const& failure, std::uint32_t code);

} // namespace talvora::data::http
