/*
 * Builds a request's libcurl easy handle and the state its send loop works on. The constructor
 * forms the URL from the connection's host and port, creates the easy handle, lets
 * transfer::prepare set it up, then sets the verb and the TLS options, and copies the session's
 * trust source into the TLS state that set_up_tls_context reads. It then installs the default
 * retry query and credentials dialog. The two setters only store a preselected certificate and a
 * getter for later ones.
 */
#include "talvora/data/http/request.hpp"

#include "talvora/data/http/client_tls.hpp"
#include "talvora/data/http/cred_dialog.hpp"
#include "talvora/data/http/handles.hpp"
#include "talvora/data/http/retry_query.hpp"
#include "talvora/data/http/transfer.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/utf.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message error_creating_request{{.sorvane = 122, .dormisk = 148},
                                                                 L"Error creating HTTP request"};

// The target name under which typed credentials are asked for.
constexpr wchar_t const* credentials_target_name = L"Talvora";

std::string request_url(connection_handle const& target, std::wstring_view object_name,
                        bool secure) {
    // An IPv6 address needs brackets in a URL; a host taken from a URL has them already.
    bool const ipv6 = target.host.find(':') != std::string::npos && !target.host.starts_with('[');
    std::string url = secure ? "https://" : "http://";
    url += ipv6 ? "[" + target.host + "]" : target.host;
    url += ":" + std::to_string(target.port);
    std::string const path = utils::wide_to_utf8(object_name);
    // An object name without a leading slash gets one, so an empty name becomes "/".
    url += path.starts_with('/') ? path : "/" + path;
    return url;
}

bool set_verb(CURL* easy, std::string const& verb) {
    if (verb == "POST") {
        return curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
    }
    if (verb == "GET") {
        return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    // Any verb other than POST and GET is sent as a custom request method.
    return curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK;
}

// Server certificates are always checked, against the session's trust source only; the TLS
// context function puts its roots in.
bool set_tls(request_handle& handle, bool secure) {
    CURL* const easy = handle.easy.get();
    // VERIFYHOST 2 requires the certificate to match the host name; CAINFO and CAPATH set to null
    // leave no default bundle, so only the trust source's roots count. With the session ID cache
    // off, each new TLS connection makes a full handshake, in which the certificate callback can
    // run.
    return curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, set_up_tls_context) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &handle.tls) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
               CURLE_OK;
}

} // namespace

request::request(connection const& target, std::wstring_view verb, std::wstring_view object_name,
                 std::wstring_view accept_type, std::uint32_t flags) {
    // flag_secure picks the https scheme and the narrower redirect rule in set_tls.
    bool const secure = (flags & flag_secure) != 0;
    auto handle = std::make_shared<request_handle>();
    handle->connection = target.holder();
    handle->verb = utils::wide_to_utf8(verb);
    handle->url = request_url(*handle->connection, object_name, secure);
    handle->easy.reset(curl_easy_init());
    if (!handle->easy) {
        throw winapi_error{localisation::translate(error_creating_request),
                           error_code::not_enough_memory};
    }
    if (!accept_type.empty()) {
        handle->accept_header = "Accept: " + utils::wide_to_utf8(accept_type);
    }
    transfer::prepare(*handle);
    // A failure to set any of these options is reported as an internal error, not as an allocation
    // failure.
    if (!set_verb(handle->easy.get(), handle->verb) || !set_tls(*handle, secure)) {
        throw winapi_error{localisation::translate(error_creating_request),
                           error_code::winhttp_internal_error};
    }
    // The trust source is read when libcurl builds a TLS context for a transfer, so copying it
    // here is in time for every send.
    handle->tls->trust = handle->connection->session->trust;
    retry_query_ = default_failed_http_request_retry_query;
    credentials_dialog_ = default_http_client_cred_dialog{credentials_target_name};
    // As in connection, handle_ is set last so a throwing constructor leaves nothing behind.
    handle_ = std::move(handle);
}

void request::set_preselected_certificate(client_certificate cert) {
    preselected_ = std::move(cert);
}

void request::set_certificate_getter(certificate_getter getter) {
    certificate_getter_ = std::move(getter);
}

} // namespace talvora::data::http
