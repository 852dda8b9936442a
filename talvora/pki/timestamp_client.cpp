#include "talvora/pki/timestamp_client.hpp"

#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/data/http/request.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/pki/crypt_message.hpp"

#include <charconv>
#include <vector>

#include <openssl/rand.h>

namespace talvora::pki {
namespace {

constexpr catalogue_message error_generating_random{uncatalogued, L"Error generating random data"};

std::wstring_view const request_header = L"Content-Type: application/timestamp-query\r\n";
std::wstring_view const reply_type = L"application/timestamp-reply";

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

std::array<std::uint8_t, timestamp_nonce_length> random_nonce() {
    std::array<std::uint8_t, timestamp_nonce_length> nonce{};
    detail::check_openssl(RAND_bytes(nonce.data(), static_cast<int>(nonce.size())),
                          error_generating_random);
    return nonce;
}

} // namespace

timestamp_client::timestamp_client(std::wstring_view url,
                                   std::optional<certificate> client_certificate)
    : url_{url}, session_{timestamp_user_agent}, connection_{session_, url_.host_name(),
                                                             url_.port()},
      client_certificate_{std::move(client_certificate)} {}

data::http::result_stream timestamp_client::request_timestamp(hash const& h, csp const&) const {
    data::http::request request{connection_, L"POST", url_.path() + url_.extra_info(), reply_type,
                                url_.is_https() ? data::http::flag_secure : 0};
    if (client_certificate_) {
        request.set_preselected_certificate(*client_certificate_);
    }
    auto const algorithm = arcs_of(algorithm_oid(h));
    auto const digest = value(h);
    auto const nonce = random_nonce();
    auto const body = asn1::build_time_stamp_req(algorithm, digest.span(), nonce, true);
    return request.send(request_header, body);
}

} // namespace talvora::pki
