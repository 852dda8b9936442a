#pragma once

#include "talvora/data/http/client_certificate.hpp"
#include "talvora/data/http/client_cred_target.hpp"
#include "talvora/data/http/connection.hpp"
#include "talvora/data/http/result_stream.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace talvora::data::http {

struct failed_transfer;

// Request flags.
inline constexpr std::uint32_t flag_secure = 0x00800000; // HTTPS

// The most attempts one send makes.
inline constexpr int max_send_attempts = 20;

using retry_query = std::function<bool(std::wstring const& text)>;

// One HTTP request to a connection's server, sent by a loop that reacts to what goes wrong
// between attempts: it answers a 401 with credentials, a TLS client-certificate demand with
// a client certificate, and asks the user before going on once the certificate choices are
// used up. The current thread's cancel token ends it within a second ("Action cancelled by
// user", 1223).
class request {
public:
    // "Error creating HTTP request". The retry query and the credentials dialog are the
    // defaults (the credentials dialog for the target "Talvora"); there is no client
    // certificate until the creator gives one or a getter.
    request(connection const& target, std::wstring_view verb, std::wstring_view object_name,
            std::wstring_view accept_type, std::uint32_t flags);

    // The certificate tried first when the server asks for one.
    void set_preselected_certificate(client_certificate cert);
    // Where the next certificates come from; without one, a demand the preselected
    // certificate did not satisfy fails with "Error using client certificate" (12044).
    void set_certificate_getter(certificate_getter getter);

    // Sends the request: `extra_headers` are header lines ending in CR LF (empty for none),
    // `body` the content. Returns the response once a final status other than an error was
    // received (after 20 attempts without one, a stream that cannot be read). An error
    // status raises http_error "HTTP error" with the body's text and the status; credentials
    // the server refuses a second time raise http_error with status 401.
    result_stream send(std::wstring_view extra_headers, octet_buffer const& body);

    http_holder<request_handle> const& holder() const noexcept { return handle_; }

private:
    std::optional<result_stream> attempt();
    void on_error(failed_transfer const& failure, localisation::catalogue_message const& message);
    void supply_certificate();
    client_certificate next_certificate();
    void use_client_certificate(client_certificate const& cert);
    void use_no_client_certificate();
    void authenticate();
    [[noreturn]] void raise_final(winapi_error const& error);
    [[noreturn]] void raise_http_error(std::uint32_t status);

    http_holder<request_handle> handle_;
    std::optional<client_certificate> preselected_;
    certificate_getter certificate_getter_;
    retry_query retry_query_;
    credentials_dialog credentials_dialog_;

    bool client_certificate_mode_ = false;
    bool automatic_pick_done_ = false;
    bool dialog_pick_done_ = false;
    bool preselected_tried_ = false;
    bool fatal_error_ = false;
};

} // namespace talvora::data::http
