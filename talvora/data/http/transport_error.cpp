/*
 * Translates a failed libcurl transfer into the numeric codes that the send loop sorts into final,
 * certificate and resend cases, and into the text shown with them. The libcurl result picks the
 * case, and the rest of failed_transfer splits cases that share a result: the verify result,
 * redirects, a certificate demand, connection reuse and whether a response began.
 * transport_error_code comes first, because transport_error_text takes its code; it adds the host
 * name to name-mismatch text and otherwise falls back to the system text for the code.
 */
#include "talvora/data/http/transport_error.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

#include <openssl/x509_vfy.h>

namespace talvora::data::http {
namespace {

namespace ec = error_code;

// clang-format off
constexpr localisation::catalogue_message redirect_refused{localisation::uncatalogued, L"The server redirected the request to an address of another scheme (such as from https to http); the redirect was refused."};
// clang-format on
constexpr localisation::catalogue_message certificate_for_other_host{
    localisation::uncatalogued, L"The server's certificate does not match the host name"};

constexpr std::uint32_t secure_cert_date_invalid = 12037;
constexpr std::uint32_t secure_cert_cn_invalid = 12038;
constexpr std::uint32_t secure_invalid_ca = 12045;
constexpr std::uint32_t redirect_failed = 12156;
constexpr std::uint32_t secure_invalid_cert = 12169;
constexpr std::uint32_t secure_cert_revoked = 12170;

// A redirect that libcurl refused to follow: the scheme of its target is not allowed.
bool refused_redirect(failed_transfer const& failure) noexcept {
    // Tells a refused redirect apart from a URL whose own scheme is unsupported, which fails
    // before any redirect or response.
    return failure.result == CURLE_UNSUPPORTED_PROTOCOL &&
           (failure.redirects > 0 || failure.response_started);
}

std::uint32_t server_certificate_error(long verify_result) noexcept {
    // Groups OpenSSL verify results into date, name, authority and revocation codes; any result
    // not listed becomes the generic invalid-certificate code.
    switch (verify_result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return secure_cert_date_invalid;
    // libcurl checks the host name itself, after OpenSSL's verdict on the chain and before
    // it records it; a failure there leaves OpenSSL's "ok" or its own placeholder verdict.
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return secure_cert_cn_invalid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return secure_invalid_ca;
    case X509_V_ERR_CERT_REVOKED:
        return secure_cert_revoked;
    default:
        return secure_invalid_cert;
    }
}

// A handshake or a read that failed after the server asked for a certificate: the server
// did not accept what it was given.
std::uint32_t refused_client_certificate(failed_transfer const& failure) noexcept {
    // With the choice still unset, nothing has been presented, so the certificate-needed code
    // starts the send loop's certificate steps; once a choice was made, the failure becomes the
    // secure-failure code. Both codes are in the loop's client-certificate list.
    return failure.certificate_choice_unset ? ec::winhttp_client_auth_cert_needed
                                            : ec::winhttp_secure_failure;
}

std::uint32_t connection_lost(failed_transfer const& failure) noexcept {
    // A certificate demand is checked before reuse, so a dropped connection after the server asked
    // for a certificate counts as a refused certificate even on a reused connection.
    if (failure.certificate_requested && !failure.response_started) {
        return refused_client_certificate(failure);
    }
    // A kept-alive connection the server had closed meanwhile: send the request again.
    if (failure.reused_connection && !failure.response_started) {
        return ec::winhttp_resend_request;
    }
    // After the response began, or on a new connection without a certificate demand, the loss is a
    // plain connection error.
    return ec::winhttp_connection_error;
}

} // namespace

std::uint32_t transport_error_code(failed_transfer const& failure) noexcept {
    switch (failure.result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return refused_redirect(failure) ? redirect_failed : ec::winhttp_unrecognized_scheme;
    case CURLE_URL_MALFORMAT:
        return ec::winhttp_invalid_url;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return ec::winhttp_name_not_resolved;
    case CURLE_COULDNT_CONNECT:
        return ec::winhttp_cannot_connect;
    case CURLE_OPERATION_TIMEDOUT:
        return ec::winhttp_timeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return ec::winhttp_operation_cancelled;
    case CURLE_OUT_OF_MEMORY:
        return ec::not_enough_memory;
    case CURLE_TOO_MANY_REDIRECTS:
        return redirect_failed;
    case CURLE_PEER_FAILED_VERIFICATION:
        return server_certificate_error(failure.verify_result);
    case CURLE_SSL_CONNECT_ERROR:
        // A handshake failure is blamed on the client certificate only when the server asked for
        // one.
        return failure.certificate_requested ? refused_client_certificate(failure)
                                             : ec::winhttp_secure_failure;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT:
        return ec::winhttp_secure_failure;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
        return ec::winhttp_invalid_server_response;
    case CURLE_GOT_NOTHING:
        // An empty reply counts as a lost connection only after a certificate demand or on a
        // reused connection; on a fresh connection it is an invalid response, which the send loop
        // treats as final.
        return failure.certificate_requested || failure.reused_connection
                   ? connection_lost(failure)
                   : ec::winhttp_invalid_server_response;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return connection_lost(failure);
    default:
        // Results not listed map to the internal-error code, which is in the send loop's final
        // list.
        return ec::winhttp_internal_error;
    }
}

std::wstring transport_error_text(failed_transfer const& failure, std::uint32_t code) {
    if (refused_redirect(failure)) {
        return localisation::translate(redirect_refused);
    }
    // The name-mismatch text ends with the host in quotes; with no host recorded, the system text
    // is used.
    if (code == secure_cert_cn_invalid && !failure.host.empty()) {
        return localisation::translate(certificate_for_other_host) + L" \"" +
               text::utf8_to_wide_lenient(failure.host) + L"\".";
    }
    return system_error_text(code);
}

} // namespace talvora::data::http
