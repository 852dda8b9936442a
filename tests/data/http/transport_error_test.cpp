/*
 * Tests the mapping from a failed libcurl transfer, described by failed_transfer, onto the numeric
 * codes and texts that the send loop reasons about. Each row sets only the fields it needs with
 * designated initializers, and every other field keeps its default. The same failed_transfer is
 * then handed to transport_error_text together with its own code.
 */
#include "talvora/data/http/transport_error.hpp"
#include "talvora/error/error_codes.hpp"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

namespace talvora::data::http {
namespace {

// The transport error numbers the send loop reasons about, for libcurl's results and what
// OpenSSL said about the server certificate and the client-certificate request.
TEST(transport_error_code, maps_libcurl_results_onto_the_loop_numbers) {
    struct row {
        failed_transfer failure;
        std::uint32_t code;
    };
    // A plain failure that sets only the libcurl result.
    auto const with = [](CURLcode result) { return failed_transfer{.result = result}; };
    // A failure after the server asked for a client certificate; unset tells whether no
    // certificate choice had been made yet.
    auto const requested = [](CURLcode result, bool unset) {
        return failed_transfer{
            .result = result, .certificate_requested = true, .certificate_choice_unset = unset};
    };
    // A failed peer verification that carries OpenSSL's verdict on the server certificate.
    auto const verified = [](long verdict) {
        return failed_transfer{.result = CURLE_PEER_FAILED_VERIFICATION, .verify_result = verdict};
    };
    for (auto const& c : {
             row{with(CURLE_COULDNT_RESOLVE_HOST), 12007},
             row{with(CURLE_COULDNT_RESOLVE_PROXY), 12007},
             row{with(CURLE_COULDNT_CONNECT), 12029},
             row{with(CURLE_OPERATION_TIMEDOUT), 12002},
             row{with(CURLE_URL_MALFORMAT), 12005},
             row{with(CURLE_UNSUPPORTED_PROTOCOL), 12006},
             row{{.result = CURLE_UNSUPPORTED_PROTOCOL, .redirects = 1}, 12156},
             row{with(CURLE_ABORTED_BY_CALLBACK), 12017},
             row{with(CURLE_TOO_MANY_REDIRECTS), 12156},
             row{with(CURLE_WEIRD_SERVER_REPLY), 12152},
             row{with(CURLE_GOT_NOTHING), 12152},
             row{with(CURLE_RECV_ERROR), 12030},
             row{with(CURLE_PARTIAL_FILE), 12030},
             row{with(CURLE_SSL_CONNECT_ERROR), 12175},
             row{with(CURLE_FAILED_INIT), 12004},
             row{{.result = CURLE_SEND_ERROR, .reused_connection = true}, 12032},
             row{{.result = CURLE_GOT_NOTHING, .reused_connection = true}, 12032},
             row{{.result = CURLE_RECV_ERROR, .reused_connection = true, .response_started = true},
                 12030},
             row{requested(CURLE_SSL_CONNECT_ERROR, true), 12044},
             row{requested(CURLE_RECV_ERROR, true), 12044},
             row{requested(CURLE_SSL_CONNECT_ERROR, false), 12175},
             row{requested(CURLE_RECV_ERROR, false), 12175},
             row{verified(X509_V_ERR_CERT_HAS_EXPIRED), 12037},
             row{verified(X509_V_ERR_CERT_NOT_YET_VALID), 12037},
             row{verified(X509_V_ERR_HOSTNAME_MISMATCH), 12038},
             row{verified(X509_V_OK), 12038}, // libcurl's own host name check failed
             row{verified(X509_V_ERR_UNSPECIFIED), 12038},
             row{verified(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY), 12045},
             row{verified(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT), 12045},
             row{verified(X509_V_ERR_CERT_REVOKED), 12170},
             row{verified(X509_V_ERR_CERT_SIGNATURE_FAILURE), 12169},
         }) {
        // The message prints the libcurl result and the verdict, so a failing row can be found.
        EXPECT_EQ(transport_error_code(c.failure), c.code)
            << "libcurl " << c.failure.result << ", verify " << c.failure.verify_result;
    }
}

// The text says more than the code where the failure knows more.
TEST(transport_error_text, names_a_refused_redirect_and_the_host_a_certificate_misses) {
    // A redirect count of one turns the text into the refused-redirect explanation.
    failed_transfer const redirect{.result = CURLE_UNSUPPORTED_PROTOCOL, .redirects = 1};
    EXPECT_EQ(transport_error_text(redirect, transport_error_code(redirect)),
              L"The server redirected the request to an address of another scheme (such as "
              L"from https to http); the redirect was refused.");
    // The host field is quoted in the mismatch text.
    failed_transfer const other_host{.result = CURLE_PEER_FAILED_VERIFICATION,
                                     .host = "tsa.example.org"};
    EXPECT_EQ(transport_error_text(other_host, transport_error_code(other_host)),
              L"The server's certificate does not match the host name \"tsa.example.org\".");
    // Without extra knowledge the text is the generic one for the code.
    failed_transfer const timed_out{.result = CURLE_OPERATION_TIMEDOUT};
    EXPECT_EQ(transport_error_text(timed_out, transport_error_code(timed_out)),
              L"The operation timed out.");
}

} // namespace
} // namespace talvora::data::http
