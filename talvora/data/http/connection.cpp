/*
 * Builds a connection's shared connection_handle: it checks the host and port, keeps the session's
 * holder so the session outlives it, stores the host as UTF-8 and creates the multi handle whose
 * cache keeps connections open. Failures raise winapi_error with the "Error creating HTTP
 * connection" message.
 */
#include "talvora/data/http/connection.hpp"

#include "talvora/data/http/handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/utf.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message error_creating_connection{
    {.sorvane = 123, .dormisk = 149}, L"Error creating HTTP connection"};

} // namespace

connection::connection(session const& owner, std::wstring_view host, std::uint16_t port) {
    // Rejected as an invalid URL before anything is allocated.
    if (host.empty() || port == 0) {
        throw winapi_error{localisation::translate(error_creating_connection),
                           error_code::winhttp_invalid_url};
    }
    auto handle = std::make_shared<connection_handle>();
    handle->session = owner.holder();
    handle->host = utils::wide_to_utf8(host);
    handle->port = port;
    handle->multi.reset(curl_multi_init());
    if (!handle->multi) {
        throw winapi_error{localisation::translate(error_creating_connection),
                           error_code::not_enough_memory};
    }
    // handle_ is set only once every step succeeded; a throw frees the partial handle through the
    // local shared_ptr.
    handle_ = std::move(handle);
}

} // namespace talvora::data::http
