// The send loop of requests: up to 20 attempts on the same request, reacting between them
// to resend demands, 401 replies, client-certificate demands and transport errors.

#include "talvora/data/http/auth_challenge.hpp"
#include "talvora/data/http/handles.hpp"
#include "talvora/data/http/request.hpp"
#include "talvora/data/http/transfer.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/cancellation.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message http_error_message{{.sorvane = 116, .dormisk = 142},
                                                             L"HTTP error"};
constexpr localisation::catalogue_message error_getting_status{{.sorvane = 117, .dormisk = 143},
                                                               L"Error getting HTTP response code"};
constexpr localisation::catalogue_message error_getting_schemes{
    {.sorvane = 118, .dormisk = 144}, L"Error getting HTTP authentication schemes"};
constexpr localisation::catalogue_message error_sending{{.sorvane = 119, .dormisk = 145},
                                                        L"Error sending HTTP request"};
constexpr localisation::catalogue_message error_receiving{{.sorvane = 120, .dormisk = 146},
                                                          L"Error receiving HTTP response"};
constexpr localisation::catalogue_message error_using_certificate{
    {.sorvane = 121, .dormisk = 147}, L"Error using client certificate"};
constexpr localisation::catalogue_message credentials_refused{
    localisation::uncatalogued, L"The server refused the user name and password (HTTP status 401)"};

namespace ec = error_code;

// The requested header (status, authentication challenge) is not in the response.
constexpr std::uint32_t header_not_found = 12150;

// Transport errors that no further attempt can cure. Besides the classic list: a server
// certificate that fails the check (no client certificate or retry changes it), a time-out
// (the next attempt would wait as long again) and a refused redirect (it would be refused
// again).
constexpr auto fatal_errors = std::to_array<std::uint32_t>({
    ec::winhttp_internal_error, ec::winhttp_invalid_url, ec::winhttp_unrecognized_scheme,
    ec::winhttp_name_not_resolved, ec::winhttp_shutdown, ec::winhttp_operation_cancelled,
    ec::winhttp_cannot_connect, ec::winhttp_invalid_server_response, ec::winhttp_not_initialized,
    ec::winhttp_timeout,
    12156, // redirect refused
    12037, // server certificate expired or not yet valid
    12038, // server certificate issued for another name
    12045, // server certificate of an unknown authority
    12169, // server certificate not valid
    12170, // server certificate revoked
});

// Transport errors always answered with a client certificate.
constexpr auto client_certificate_errors = std::to_array<std::uint32_t>({
    ec::winhttp_client_auth_cert_needed,
    ec::winhttp_secure_failure,
    ec::winhttp_client_cert_no_private_key,
    ec::winhttp_client_cert_no_access_private_key,
});

// Statuses raised as http_error; 401 starts authentication, every other status is a response.
constexpr auto error_statuses =
    std::to_array<long>({400, 403, 404, 405, 406, 500, 501, 502, 503, 505});

constexpr long status_unauthorized = 401;

// The most of an error or challenge body that is kept.
constexpr std::size_t max_error_body = 64 * 1024;

// A linear search over one of the short constant lists above.
template <std::size_t N, typename T>
bool contains(std::array<T, N> const& list, T value) {
    return std::ranges::find(list, value) != list.end();
}

// Reads the rest of the current response, keeping at most `limit` octets of it.
std::vector<std::uint8_t> drain_body(request_handle& handle, std::size_t limit) {
    // Every octet is read, even past `limit`, so the transfer runs to its end and only the kept
    // part stops growing. Example: with limit 65536, 65000 kept and a chunk of 1000, room is 536,
    // so 536 octets are kept and 464 dropped.
    std::vector<std::uint8_t> kept;
    while (true) {
        // Waits only when no chunk is pending and libcurl has not finished; an empty buffer after
        // that means the transfer ended, which ends the loop.
        if (handle.transfer.pending.empty() && !handle.transfer.done) {
            transfer::await_body(handle, error_receiving);
        }
        if (handle.transfer.pending.empty()) {
            break;
        }
        auto const chunk = transfer::take_pending(handle);
        auto const room = limit - std::min(limit, kept.size());
        kept.insert(kept.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(std::min(room, chunk.size())));
    }
    // A transfer that ended in failure still raises once its readable part is consumed, with the
    // code transport_error_code gives it.
    if (handle.transfer.result != CURLE_OK) {
        throw winapi_error{localisation::translate(error_receiving),
                           transport_error_code(transfer::failure_of(handle))};
    }
    return kept;
}

// The header lines of an attempt: Accept, the caller's lines, and no "Expect: 100-continue"
// round trip; without a Content-Type of the caller's, none at all rather than libcurl's form
// type.
detail::curl_slist_ptr header_lines(std::string const& accept, std::wstring_view extra) {
    detail::curl_slist_ptr list;
    auto const add = [&](std::string const& line) {
        curl_slist* const head = curl_slist_append(list.get(), line.c_str());
        // A null result means the line could not be added; it is reported as out of memory.
        if (head == nullptr) {
            throw winapi_error{localisation::translate(error_sending), ec::not_enough_memory};
        }
        // curl_slist_append returns the list's head, which is new only when the list was empty, so
        // the pointer adopts it just then.
        if (list.get() == nullptr) {
            list.reset(head);
        }
    };
    if (!accept.empty()) {
        add(accept);
    }
    bool has_content_type = false;
    // The caller's lines arrive as one wide string separated by CRLF; it is converted to UTF-8
    // once and split, and empty lines are skipped.
    std::string const text = utils::wide_to_utf8(extra);
    for (std::size_t begin = 0; begin < text.size();) {
        auto end = text.find("\r\n", begin);
        end = end == std::string::npos ? text.size() : end;
        std::string const line = text.substr(begin, end - begin);
        if (!line.empty()) {
            add(line);
            // Setting bit 0x20 lowercases ASCII letters and leaves '-' and ':' unchanged, because
            // both already have that bit; the 13-character prefix therefore compares
            // case-insensitively with "content-type:".
            auto const lower = [](char c) { return static_cast<char>(c | 0x20); };
            std::string prefix = line.substr(0, 13);
            std::ranges::transform(prefix, prefix.begin(), lower);
            has_content_type = has_content_type || prefix == "content-type:";
        }
        // Skips the CRLF; after the last line `end` equals the text's size, so `begin` passes it
        // and the loop stops.
        begin = end + 2;
    }
    // A header with nothing after its colon makes libcurl leave out its own header of that name
    // instead of sending an empty one.
    add("Expect:");
    if (!has_content_type) {
        add("Content-Type:");
    }
    return list;
}

// Turns the kept octets, read as UTF-8, into the details text of an error.
std::wstring body_text(std::vector<std::uint8_t> const& body) {
    return text::utf8_to_wide_lenient(
        std::string_view{reinterpret_cast<char const*>(body.data()), body.size()});
}

// Maps the schemes libcurl saw offered in the 401's challenge onto auth_scheme bits. A failed
// query, or an offer of none of these four, is reported as a missing header.
std::uint32_t offered_schemes(CURL* easy) {
    long available = 0;
    if (curl_easy_getinfo(easy, CURLINFO_HTTPAUTH_AVAIL, &available) != CURLE_OK) {
        throw winapi_error{localisation::translate(error_getting_schemes), header_not_found};
    }
    auto const mask = static_cast<unsigned long>(available);
    std::uint32_t schemes = 0;
    auto const offer = [&](unsigned long bit, auth_scheme scheme) {
        if ((mask & bit) != 0) {
            schemes |= static_cast<std::uint32_t>(scheme);
        }
    };
    offer(CURLAUTH_NEGOTIATE, auth_scheme::negotiate);
    offer(CURLAUTH_NTLM, auth_scheme::ntlm);
    offer(CURLAUTH_DIGEST, auth_scheme::digest);
    offer(CURLAUTH_BASIC, auth_scheme::basic);
    if (schemes == 0) {
        throw winapi_error{localisation::translate(error_getting_schemes), header_not_found};
    }
    return schemes;
}

} // namespace

// Each iteration is one attempt. A response ends the loop; a nullopt or a swallowed exception
// leads to another try on the same handle, with the certificate flags advanced in between.
result_stream request::send(std::wstring_view extra_headers, octet_buffer const& body) {
    auto& handle = *handle_;
    // The body is kept in the handle because CURLOPT_POSTFIELDS only points at the data, which
    // must stay valid through every attempt and redirect.
    handle.body = body;
    // Kept in the handle for the same reason: libcurl uses the header list without copying it.
    handle.headers = header_lines(handle.accept_header, extra_headers);
    CURL* const easy = handle.easy.get();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.headers.get());
    // An empty POST still gets its size set to zero, so it goes out with an empty body.
    if (!body.empty() || handle.verb == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, std::as_const(handle.body).data());
    }
    // Started once, before the loop, so the exchange limit covers all attempts together.
    transfer::start_exchange_clock(handle);
    for (int attempts_left = max_send_attempts; attempts_left > 0; --attempts_left) {
        utils::throw_if_cancelled();
        // These record which certificate source this attempt uses, judged before it runs, because
        // on_error reads the member flags during the attempt. The order is preselected first, then
        // the automatic pick, then the dialog.
        bool const uses_preselected =
            client_certificate_mode_ && preselected_ && !preselected_tried_;
        bool const uses_automatic =
            client_certificate_mode_ && !automatic_pick_done_ && !uses_preselected;
        bool const uses_dialog =
            client_certificate_mode_ && automatic_pick_done_ && !dialog_pick_done_;
        try {
            if (auto response = attempt()) {
                return *response;
            }
        } catch (talvora::exception const&) {
            // An exception is swallowed and the request tried again unless it was marked final,
            // the thread was cancelled, or the automatic pick is done; from then on the caller
            // sees each failure.
            if (automatic_pick_done_ || fatal_error_ || utils::current_cancel_token().cancelled()) {
                throw;
            }
        }
        preselected_tried_ = preselected_tried_ || uses_preselected;
        // The automatic pick also counts as done once three or fewer attempts remain, so the last
        // attempts raise their errors and may reach the dialog. Example: on the attempt with 4
        // left, 4 - 1 = 3 sets the flag.
        automatic_pick_done_ = automatic_pick_done_ || uses_automatic || attempts_left - 1 <= 3;
        dialog_pick_done_ = dialog_pick_done_ || uses_dialog;
    }
    return result_stream{handle_};
}

std::optional<result_stream> request::attempt() {
    auto& handle = *handle_;
    transfer::start(handle);
    transfer::await_response(handle, error_sending);
    // Only a failure before any body octet is handled here; a later one surfaces while the body is
    // read. request_sent decides whether it is reported as an error of sending or of receiving.
    if (!handle.transfer.body_started && handle.transfer.result != CURLE_OK) {
        on_error(transfer::failure_of(handle),
                 transfer::request_sent(handle) ? error_receiving : error_sending);
        // on_error returned, so the failure is one worth repeating (a resend or a new certificate
        // choice), and the loop tries again.
        return std::nullopt;
    }
    long status = 0;
    // A status of 0 means no status line was read; both cases use the header-not-found code.
    if (curl_easy_getinfo(handle.easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status == 0) {
        throw winapi_error{localisation::translate(error_getting_status), header_not_found};
    }
    // A 401 never reaches the caller: authenticate either raises or returns, and then the loop
    // repeats the request.
    if (status == status_unauthorized) {
        authenticate();
        return std::nullopt;
    }
    // Statuses outside the list, such as 402 or 504, reach the caller as a normal response.
    if (contains(error_statuses, status)) {
        raise_http_error(static_cast<std::uint32_t>(status));
    }
    // Marks the response as the caller's before the stream over it is returned.
    handle.transfer.response_accepted = true;
    return result_stream{handle_};
}

// A failed attempt. Only a client-certificate demand of a TLS server enters the certificate
// steps; other failures are final or are retried silently by the loop.
void request::on_error(failed_transfer const& failure,
                       localisation::catalogue_message const& message) {
    auto const code = transport_error_code(failure);
    // Returning without raising lets the loop send the request again at once.
    if (code == ec::winhttp_resend_request) {
        return;
    }
    winapi_error const error{localisation::translate(message), transport_error_text(failure, code),
                             code};
    // raise_final sets fatal_error_, so the loop rethrows instead of trying again.
    if (contains(fatal_errors, code)) {
        raise_final(error);
    }
    // Raises without the fatal flag, so the loop retries silently until the automatic pick is
    // done.
    if (!failure.certificate_requested || !contains(client_certificate_errors, code)) {
        throw error;
    }
    // The user is asked only once both the automatic pick and the dialog have been used; a Cancel
    // answer raises the error.
    bool const ask = client_certificate_mode_ && automatic_pick_done_ && dialog_pick_done_;
    if (ask && !retry_query_(error.details())) {
        throw error;
    }
    // Runs after each certificate demand the user did not cancel; the next attempt presents what
    // supply_certificate chose.
    supply_certificate();
}

// The first demand is answered by presenting no certificate and switching certificate mode on;
// only later demands fetch a certificate.
void request::supply_certificate() {
    if (!client_certificate_mode_) {
        use_no_client_certificate();
        client_certificate_mode_ = true;
        return;
    }
    use_client_certificate(next_certificate());
}

// Returns the preselected certificate once, then asks the getter, passing whether the automatic
// pick is already done and the issuers recorded for this attempt's handshake. Without a getter the
// demand cannot be met, and it raises.
client_certificate request::next_certificate() {
    if (preselected_ && !preselected_tried_) {
        return *preselected_;
    }
    if (!certificate_getter_) {
        throw winapi_error{localisation::translate(error_using_certificate),
                           ec::winhttp_client_auth_cert_needed};
    }
    return certificate_getter_(automatic_pick_done_, handle_->tls->issuers);
}

void request::use_client_certificate(client_certificate const& cert) {
    std::shared_ptr<EVP_PKEY const> key;
    try {
        // A failure to get the key keeps its code but takes the certificate message; a missing key
        // or certificate is raised as a missing private key.
        key = cert.private_key ? cert.private_key() : nullptr;
    } catch (winapi_error const& error) {
        throw winapi_error{localisation::translate(error_using_certificate), error.code()};
    }
    if (!key || !cert.certificate) {
        throw winapi_error{localisation::translate(error_using_certificate),
                           ec::winhttp_client_cert_no_private_key};
    }
    auto& tls = *handle_->tls;
    tls.presented = client_tls_state::choice::certificate;
    tls.certificate = cert.certificate;
    tls.key = std::move(key);
    // The next attempt opens a new connection, so the changed certificate choice takes part in a
    // fresh TLS handshake rather than a reused one.
    handle_->fresh_connection_next = true;
}

// Presenting none is still a recorded choice, unlike unset, so a later refusal maps to the
// secure-failure code rather than certificate-needed.
void request::use_no_client_certificate() {
    auto& tls = *handle_->tls;
    tls.presented = client_tls_state::choice::none;
    tls.certificate.reset();
    tls.key.reset();
    handle_->fresh_connection_next = true;
}

// A 401. A prompt that fails (the user cancelled) ends the request, and so do credentials
// the server has refused already: they are not sent again.
void request::authenticate() {
    // The 401's body is read to its end first, keeping up to 64 KiB, so the transfer finishes and
    // the body can become the error's text.
    auto const challenge = drain_body(*handle_, max_error_body);
    auto const scheme = choose_auth_scheme(offered_schemes(handle_->easy.get()));
    http_client_cred_target const target{handle_, auth_target::server, scheme};
    bool applied = false;
    try {
        // read_challenge reads the challenge for the chosen scheme; any winapi_error from the
        // credentials step is final.
        applied =
            run_credentials_step(credentials_dialog_, read_challenge(*handle_, scheme), target);
    } catch (winapi_error const& error) {
        raise_final(error);
    }
    // fatal_error_ makes the loop rethrow, and the server's 401 body becomes the error's details.
    if (!applied) {
        fatal_error_ = true;
        throw http_error{localisation::translate(credentials_refused), body_text(challenge),
                         static_cast<std::uint32_t>(status_unauthorized)};
    }
}

// Used for every error that must not be retried; the loop's catch checks the flag.
void request::raise_final(winapi_error const& error) {
    fatal_error_ = true;
    throw error;
}

// Reads up to 64 KiB of the error response, so its text goes into the http_error together with the
// status.
void request::raise_http_error(std::uint32_t status) {
    auto const body = drain_body(*handle_, max_error_body);
    throw http_error{localisation::translate(http_error_message), body_text(body), status};
}

} // namespace talvora::data::http
