#pragma once

#include "talvora/data/http/handles.hpp"
#include "talvora/data/http/transport_error.hpp"
#include "talvora/localisation/translate.hpp"

// Drives one request's easy handle through its connection's multi handle. The body is
// handed over chunk by chunk: the write callback keeps one chunk and pauses the transfer
// until it has been read, so nothing is buffered beyond that chunk.
namespace talvora::data::http::transfer {

// Sets the callbacks and the options every attempt of the request shares.
void prepare(request_handle& request);

// Starts the clock of the session's limit on the whole exchange (if it has one): every
// wait of the request's attempts and of reading its body ends by then, the attempt failing
// as timed out.
void start_exchange_clock(request_handle& request);

// Starts a new attempt; an unfinished earlier one is abandoned first.
void start(request_handle& request);

// Runs the attempt until the final response's body begins or the transfer ends. A failure
// of libcurl itself raises `failure` with code 12004; the thread's cancel token, checked at
// least every 250 ms, abandons the attempt and raises "Action cancelled by user" (1223).
void await_response(request_handle& request, localisation::catalogue_message const& failure);

// Runs the transfer until body octets are pending or it ends; cancelled as above.
void await_body(request_handle& request, localisation::catalogue_message const& failure);

// Hands the pending octets over and lets the transfer go on.
std::vector<std::uint8_t> take_pending(request_handle& request);

// Takes the request out of its connection; an unfinished transfer is abandoned and its
// network connection closed.
void stop(request_handle& request) noexcept;

// Whether the request went out completely, so that a failure is one of receiving.
bool request_sent(request_handle const& request);

failed_transfer failure_of(request_handle const& request);

} // namespace talvora::data::http::transfer
