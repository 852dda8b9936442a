#pragma once

#include "talvora/data/http/client_cred_target.hpp"
#include "talvora/data/http/client_tls.hpp"
#include "talvora/data/http/http_holder.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/detail/curl_handles.hpp"
#include "talvora/octet_buffer.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The libcurl handles behind sessions, connections and requests. Each keeps the handles it
// was made from alive, so they are released in the right order by the last owner.
namespace talvora::data::http {

// A share object for the name and TLS session caches, locked for use from several threads.
struct session_handle {
    std::string user_agent;
    timeouts limits;
    trust_source trust;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    detail::curl_share_ptr share;
};

// A multi handle: its connection cache keeps connections to the server open between requests.
struct connection_handle {
    http_holder<session_handle> session;
    std::string host;
    std::uint16_t port = 0;
    detail::curl_multi_ptr multi;
};

// The progress of the current attempt of a request.
struct transfer_state {
    std::vector<std::uint8_t> pending; // body octets received and not read yet
    bool response_started = false;     // a status line has arrived
    bool body_started = false;         // the final response's body is arriving
    bool done = false;                 // libcurl finished the transfer
    CURLcode result = CURLE_OK;
    bool response_accepted = false; // the send loop handed the response to the caller
};

// An easy handle: one request, sent again for each attempt.
struct request_handle {
    request_handle() = default;
    request_handle(request_handle const&) = delete;
    request_handle& operator=(request_handle const&) = delete;
    ~request_handle();

    http_holder<connection_handle> connection;
    std::string url;
    std::string verb;
    std::string accept_header; // "Accept: ..." or empty
    std::shared_ptr<client_tls_state> tls = std::make_shared<client_tls_state>();
    detail::curl_slist_ptr headers;
    octet_buffer body;
    transfer_state transfer;
    // The end of the whole exchange, when its time is limited.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The credentials last given to the request; the server answering them with 401 has
    // refused them.
    bool credentials_sent = false;
    credential_chars sent_user_name;
    credential_chars sent_password;
    bool fresh_connection_next = false;
    bool in_multi = false;
    detail::curl_ptr easy; // last: released before everything it refers to
};

} // namespace talvora::data::http
