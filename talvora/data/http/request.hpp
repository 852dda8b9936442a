#pragma once

#include "talvora/data/http/client_certificate_getter.hpp"
#include "talvora/data/http/client_cred_target.hpp"
#include "talvora/data/http/connection.hpp"
#include "talvora/data/http/result_stream.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/utils/translate.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace talvora::data::http {

// Request flags.
inline constexpr std::uint32_t flag_secure = 0x00800000; // HTTPS

// The most attempts one send makes.
inline constexpr int max_send_attempts = 20;

using certificate_getter = std::function<pki::certificate(bool retry)>;
using retry_query = std::function<bool(std::wstring const& text)>;

// One HTTP request to a connection's server, sent by a loop that reacts to what goes wrong
// between attempts: it answers a 401 with credentials, a certificate demand with a client
// certificate, and asks the user before going on once the certificate choices are used up.
class request {
public:
    // "Error creating HTTP request". The certificate getter, the retry query and the
    // credentials dialog start as their defaults (the credentials dialog for the target
    // "Talvora").
    request(connection const& target, std::wstring_view verb, std::wstring_view object_name,
            std::wstring_view accept_type, std::uint32_t flags);

    // The certificate tried first when the server asks for one.
    void set_preselected_certificate(pki::certificate cert);
    void set_certificate_getter(certificate_getter getter);
    void set_retry_query(retry_query query);
    void set_credentials_dialog(credentials_dialog dialog);

    // Sends the request: `extra_headers` are header lines ending in CR LF (empty for none),
    // `body` the content. Returns the response once a final status other than an error was
    // received (after 20 attempts without one, a stream that cannot be read). An error
    // status raises http_error "HTTP error" with the body's text and the status.
    result_stream send(std::wstring_view extra_headers, octet_buffer const& body);

    // The issuers the server accepts for client certificates, as it named them in its last
    // certificate request; none when it made none.
    std::optional<issuer_list> client_cert_issuer_list() const;

    http_holder<request_handle> const& holder() const noexcept { return handle_; }

private:
    std::optional<result_stream> attempt();
    void on_send_error(std::uint32_t code);
    void on_receive_error(std::uint32_t code);
    void on_error(std::uint32_t code, catalogue_message const& message);
    bool supply_certificate(std::uint32_t code, bool go_on);
    void use_client_certificate(pki::certificate const& cert);
    void use_no_client_certificate();
    void authenticate();
    [[noreturn]] void raise_http_error(std::uint32_t status);

    http_holder<request_handle> handle_;
    std::optional<pki::certificate> preselected_;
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
