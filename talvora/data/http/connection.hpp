#pragma once

#include "talvora/data/http/http_holder.hpp"
#include "talvora/data/http/session.hpp"

#include <cstdint>
#include <string_view>

namespace talvora::data::http {

// The way to one server (host and port). It keeps the network connections to that server
// open between requests, so the requests of a batch share one kept-alive connection.
class connection {
public:
    // "Error creating HTTP connection".
    connection(session const& owner, std::wstring_view host, std::uint16_t port);

    http_holder<connection_handle> const& holder() const noexcept { return handle_; }

private:
    http_holder<connection_handle> handle_;
};

} // namespace talvora::data::http
