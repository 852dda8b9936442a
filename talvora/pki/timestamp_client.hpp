#pragma once

#include "talvora/data/http/connection.hpp"
#include "talvora/data/http/result_stream.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/utils/url.hpp"

#include <optional>
#include <string_view>

namespace talvora::pki {

// The user agent every request to a timestamp authority carries.
inline constexpr std::wstring_view timestamp_user_agent = L"Talvora Timestamp client";

// The length of the random nonce of each request.
inline constexpr std::size_t timestamp_nonce_length = 8;

// A client of one timestamp authority for a batch: its session and connection stay open,
// so the requests of the batch share one kept-alive connection.
class timestamp_client {
public:
    // "Error parsing url" for a URL that is not http or https; the errors of the HTTP
    // session and connection otherwise. `client_certificate` is offered first when the
    // authority asks for one.
    explicit timestamp_client(std::wstring_view url,
                              std::optional<certificate> client_certificate = {});

    // Posts a request for the hash's value (SHA-1 or another algorithm of the hash, a random
    // nonce of 8 octets, certReq) and returns the reply's body to be read. The hash's value
    // is final afterwards. HTTP failures raise as the HTTP client does.
    data::http::result_stream request_timestamp(hash const& h, csp const& provider) const;

    utils::url const& url() const noexcept { return url_; }
    data::http::session& session() noexcept { return session_; }

private:
    utils::url url_;
    data::http::session session_;
    data::http::connection connection_;
    std::optional<certificate> client_certificate_;
};

} // namespace talvora::pki
