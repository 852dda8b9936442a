/*
 * Requests an RFC 3161 timestamp over HTTP or HTTPS. The constructor opens a session and a
 * connection to the URL's host and port, with the user's roots added to TLS trust.
 * request_timestamp builds a TimeStampReq from the hash's algorithm OID, its value and a fresh
 * random nonce, then POSTs it. The reply is read under a size cap and checked against the request
 * that was sent.
 */
#include "talvora/pki/timestamp_client.hpp"

#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/data/http/request.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/client_certificate_getter.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/tls_trust.hpp"

#include <charconv>
#include <vector>

#include <openssl/rand.h>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_generating_random{localisation::uncatalogued,
                                                                  L"Error generating random data"};
constexpr localisation::catalogue_message reply_too_large{
    localisation::uncatalogued, L"The timestamp authority's reply is too large"};
constexpr localisation::catalogue_message reply_limit{localisation::uncatalogued,
                                                      L"Replies larger than 16 MiB are refused."};

std::wstring_view const request_header = L"Content-Type: application/timestamp-query\r\n";
std::wstring_view const reply_type = L"application/timestamp-reply";

// Example: "2.5.4" gives {2, 5, 4}. Parsing stops at the first arc that is not a number or does
// not fit in 32 bits, and at any character after a number other than '.', so "1.2a.3" gives {1,
// 2}.
std::vector<std::uint32_t> arcs_of(std::string const& dotted) {
    std::vector<std::uint32_t> arcs;
    char const* at = dotted.data();
    char const* const end = dotted.data() + dotted.size();
    while (at < end) {
        std::uint32_t arc = 0;
        auto const [next, error] = std::from_chars(at, end, arc);
        if (error != std::errc{}) {
            break;
        }
        arcs.push_back(arc);
        at = next < end && *next == '.' ? next + 1 : end;
    }
    return arcs;
}

// The result of RAND_bytes goes to check_openssl with the message for a failure.
octet_buffer random_nonce() {
    auto nonce = octet_buffer::of_size(timestamp_nonce_length);
    detail::check_openssl(RAND_bytes(nonce.data(), static_cast<int>(nonce.size())),
                          error_generating_random);
    return nonce;
}

// The whole body, or an error as soon as it grows past the limit.
octet_buffer read_reply(data::http::result_stream& stream) {
    // Keeps the limit stated in reply_limit in step with the constant.
    static_assert(max_timestamp_reply_size == 16 * 1024 * 1024, "say the limit in reply_limit");
    octet_buffer reply;
    octet_buffer chunk;
    while (true) {
        // An empty chunk marks the end of the body.
        stream.read(chunk);
        if (chunk.empty()) {
            return reply;
        }
        // Written as a subtraction so it cannot overflow, since reply.size() never exceeds the
        // limit. Example: with 10 bytes of room left, a chunk of 10 fills the reply to exactly 16
        // MiB, while a chunk of 11 is refused.
        if (chunk.size() > max_timestamp_reply_size - reply.size()) {
            throw detailed_runtime_error{localisation::translate(reply_too_large),
                                         localisation::translate(reply_limit)};
        }
        reply.append(chunk.span());
    }
}

} // namespace

// connection_ is built from session_ and url_, so those members must be declared before it to be
// initialised when it uses them.
timestamp_client::timestamp_client(std::wstring_view url,
                                   std::optional<certificate> client_certificate)
    : url_{url}, session_{timestamp_user_agent}, connection_{session_, url_.host_name(),
                                                             url_.port()},
      client_certificate_{std::move(client_certificate)} {
    // Lets TLS connections trust the user's root store as well.
    session_.set_trust_source(add_user_roots);
}

tsp::timestamp_reply timestamp_client::request_timestamp(hash const& h, csp const&) const {
    // The request target is the URL's path plus its extra info; the secure flag is set only for
    // https URLs.
    data::http::request request{connection_, L"POST", url_.path() + url_.extra_info(), reply_type,
                                url_.is_https() ? data::http::flag_secure : 0};
    if (client_certificate_) {
        request.set_preselected_certificate(client_certificate_of(*client_certificate_));
    }
    request.set_certificate_getter(default_https_client_certificate_getter);
    // The nonce is kept in `sent` so that the reply can be checked against it.
    tsp::timestamp_request const sent{arcs_of(algorithm_oid(h)), value(h), random_nonce()};
    auto const body = asn1::build_time_stamp_req(sent.digest_algorithm, sent.digest.span(),
                                                 sent.nonce.span(), true);
    auto reply = request.send(request_header, body);
    // The reply is checked against the request that was sent, including its nonce.
    return tsp::check_timestamp_reply(read_reply(reply), sent);
}

} // namespace talvora::pki
