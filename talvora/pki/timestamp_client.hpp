#pragma once

#include "talvora/data/archive_entry.hpp"
#include "talvora/data/http/connection.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/tsp/reply_check.hpp"
#include "talvora/utils/url.hpp"

#include <optional>
#include <string_view>

namespace talvora::pki {

// The user agent every request to a timestamp authority carries.
inline constexpr std::wstring_view timestamp_user_agent = L"Talvora Timestamp client";

// The length of the random nonce of each request.
inline constexpr std::size_t timestamp_nonce_length = 8;

// The largest reply taken from an authority: what an archive entry may hold.
inline constexpr std::size_t max_timestamp_reply_size = data::max_entry_size;

// A client of one timestamp authority for a batch: its session and connection stay open,
// so the requests of the batch share one kept-alive connection. HTTPS authorities are
// checked against the user's "ROOT" store; a client certificate they demand comes from the
// user's "My" store.
class timestamp_client {
public:
    // "Error parsing url" for a URL that is not http or https; the errors of the HTTP
    // session and connection otherwise. `client_certificate` is offered first when the
    // authority asks for one.
    explicit timestamp_client(std::wstring_view url,
                              std::optional<certificate> client_certificate = {});

    // Posts a request for the hash's value (SHA-1 or another algorithm of the hash, a random
    // nonce of 8 octets, certReq) and reads the whole reply, checked against the request
    // (see tsp::check_timestamp_reply). The hash's value is final afterwards. HTTP failures
    // raise as the HTTP client does; a reply larger than max_timestamp_reply_size raises
    // "The timestamp authority's reply is too large".
    tsp::timestamp_reply request_timestamp(hash const& h, csp const& provider) const;

    utils::url const& url() const noexcept { return url_; }
    data::http::session& session() noexcept { return session_; }

private:
    utils::url url_;
    data::http::session session_;
    data::http::connection connection_;
    std::optional<certificate> client_certificate_;
};

} // namespace talvora::pki
