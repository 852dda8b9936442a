#pragma once

#include "talvora/data/http/http_holder.hpp"
#include "talvora/octet_buffer.hpp"

namespace talvora::data::http {

// The body of a response, read chunk by chunk as it arrives. It shares the request (and
// with it the connection and the session), so it can outlive the objects it came from.
class result_stream {
public:
    explicit result_stream(http_holder<request_handle> request);

    // Fills `buffer` with the next chunk, as much as has arrived; an empty buffer means the
    // end of the body. "Error getting HTTP data size" (12019) when the request never got a
    // final response, "Error getting HTTP data" with the transport's code when the body
    // cannot be read completely.
    void read(octet_buffer& buffer);

private:
    http_holder<request_handle> request_;
};

} // namespace talvora::data::http
