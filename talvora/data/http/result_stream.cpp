/*
 * Reads a response body through the request_handle it shares. read refuses to run before the send
 * loop has accepted a response, waits through transfer::await_body when nothing is pending and the
 * transfer is still running, and then either returns the next pending chunk or, once nothing is
 * left, reports the transfer's failure or stops the transfer and signals the end with an empty
 * buffer.
 */
#include "talvora/data/http/result_stream.hpp"

#include "talvora/data/http/handles.hpp"
#include "talvora/data/http/transfer.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message error_getting_size{{.sorvane = 111, .dormisk = 137},
                                                             L"Error getting HTTP data size"};
constexpr localisation::catalogue_message error_getting_data{{.sorvane = 112, .dormisk = 138},
                                                             L"Error getting HTTP data"};

// The request is not in a state that has a body to read.
constexpr std::uint32_t incorrect_handle_state = 12019;

} // namespace

result_stream::result_stream(http_holder<request_handle> request) : request_{std::move(request)} {}

void result_stream::read(octet_buffer& buffer) {
    auto& request = *request_;
    if (!request.transfer.response_accepted) {
        throw winapi_error{localisation::translate(error_getting_size), incorrect_handle_state};
    }
    // Waits only when nothing is buffered and libcurl has not finished; after the wait pending can
    // still be empty if the transfer ended.
    if (request.transfer.pending.empty() && !request.transfer.done) {
        transfer::await_body(request, error_getting_size);
    }
    // An empty pending buffer here means the transfer is over: a failure is reported with the
    // transport's code even after earlier chunks were delivered.
    if (request.transfer.pending.empty()) {
        if (request.transfer.result != CURLE_OK) {
            throw winapi_error{localisation::translate(error_getting_data),
                               transport_error_code(transfer::failure_of(request))};
        }
        transfer::stop(request); // finished: the connection stays open for the next request
        buffer.clear();
        return;
    }
    // The buffer is resized to exactly the chunk taken, so 4096 pending octets give a buffer of
    // 4096; a non-empty result never means the end.
    auto const chunk = transfer::take_pending(request);
    buffer.resize(chunk.size());
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
}

} // namespace talvora::data::http
