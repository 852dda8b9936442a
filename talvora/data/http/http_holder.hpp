#pragma once

#include <memory>

namespace talvora::data::http {

// Shared ownership of one libcurl handle together with what belongs to it; the last owner
// releases it. Sessions, connections and requests are held this way, so a result stream
// that keeps a copy keeps every handle it depends on alive.
template <typename Handle>
using http_holder = std::shared_ptr<Handle>;

struct session_handle;
struct connection_handle;
struct request_handle;

} // namespace talvora::data::http
