#pragma once

#include <cstdint>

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
};

// The HTTP transport error number (12xxx) that stands for the failure, as the send loop and
// the error texts know them.
std::uint32_t transport_error_code(failed_transfer const& failure) noexcept;

} // namespace talvora::data::http
