/*
 * Decides whether a timestamp authority's reply may be kept, judging it against the request it
 * answers. check_timestamp_reply decodes the whole reply with the ASN.1 library and rejects
 * undefined statuses and grants without a token. It hands any token to check_token, which compares
 * the message imprint and nonce with the request. For a granted reply only, check_token also
 * verifies the token's signature and the signer's time-stamping usage. Each refusal is a
 * detailed_runtime_error whose message names the category and whose details give the reason.
 */
#include "talvora/pki/tsp/reply_check.hpp"

#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/timestamp.hpp"

#include <algorithm>
#include <span>

namespace talvora::pki::tsp {
namespace {

constexpr localisation::catalogue_message not_a_reply{
    localisation::uncatalogued, L"The timestamp authority's reply is not a timestamp reply"};
constexpr localisation::catalogue_message octets_after_reply{localisation::uncatalogued,
                                                             L"Other data follows the reply."};
constexpr localisation::catalogue_message undefined_status{
    localisation::uncatalogued, L"The reply's status is not a defined one."};
constexpr localisation::catalogue_message grant_without_token{
    localisation::uncatalogued, L"The reply grants a timestamp but holds no token."};
constexpr localisation::catalogue_message for_another_request{
    localisation::uncatalogued, L"The timestamp authority's reply answers another request"};
constexpr localisation::catalogue_message other_imprint{
    localisation::uncatalogued,
    L"Its token is for other data or another hash algorithm than the request's."};
constexpr localisation::catalogue_message other_nonce{
    localisation::uncatalogued, L"Its token carries another nonce than the request."};
constexpr localisation::catalogue_message invalid_token{
    localisation::uncatalogued, L"The timestamp authority's token is not valid"};
constexpr localisation::catalogue_message not_for_timestamping{
    localisation::uncatalogued, L"The authority's certificate is not meant for timestamping."};
constexpr localisation::catalogue_message not_timestamp_content{
    localisation::uncatalogued, L"Its token holds other content than timestamp information."};

// The extended key usage that the signer certificate of a granted token must carry.
constexpr char const* time_stamping_usage = "1.3.6.1.5.5.7.3.8";

[[noreturn]] void refuse(localisation::catalogue_message const& message, std::wstring details) {
    throw detailed_runtime_error{localisation::translate(message), std::move(details)};
}

[[noreturn]] void refuse(localisation::catalogue_message const& message,
                         localisation::catalogue_message const& reason) {
    refuse(message, localisation::translate(reason));
}

// Joins an error's message and details into one detail string, leaving out the colon when there
// are no details.
std::wstring described(winapi_error const& error) {
    return error.details().empty() ? error.message() : error.message() + L": " + error.details();
}

asn1::time_stamp_resp decode(octet_buffer const& octets) {
    asn1::memory_source source{octets};
    try {
        auto reply = asn1::decode_time_stamp_resp(source);
        // The reply must use up the octets exactly; anything after the decoded TimeStampResp means
        // it is not a reply.
        if (!source.at_end()) {
            refuse(not_a_reply, octets_after_reply);
        }
        return reply;
    } catch (winapi_error const& error) {
        // Decoding errors are raised again under not_a_reply, with their own text as details.
        refuse(not_a_reply, described(error));
    }
}

// INTEGER contents and raw nonce octets hold the same number.
bool same_number(std::span<std::uint8_t const> a, std::span<std::uint8_t const> b) {
    // Leading zero octets are ignored on both sides, so INTEGER contents 00 A1 B2 (a sign octet)
    // match nonce octets A1 B2; an all-zero value compares as empty.
    auto const significant = [](std::span<std::uint8_t const> octets) {
        auto const first = std::ranges::find_if(octets, [](std::uint8_t o) { return o != 0; });
        return octets.subspan(static_cast<std::size_t>(first - octets.begin()));
    };
    return std::ranges::equal(significant(a), significant(b));
}

// The signer's certificate, with the signature checked. The token's own certificates are
// looked at first; the user's stores, which are read from disk, only for a token without
// its signer's certificate (verification looks there too).
certificate verified_signer(crypto_message const& message) {
    // The first attempt passes no extra stores; only signer-not-found falls through to the store
    // lookup, and every other error propagates.
    try {
        message.verify_signer({}, false);
        return message.signer_certificate();
    } catch (winapi_error const& error) {
        if (error.code() != error_code::crypt_e_signer_not_found) {
            throw;
        }
    }
    auto const stores = signer_lookup_stores();
    message.verify_signer(stores, false);
    return message.signer_certificate(stores);
}

void check_signature(asn1::content_info const& token) {
    try {
        // The token's [0] content is opened as a signed message; errors from opening or verifying
        // become an invalid-token refusal with their text.
        auto const message = crypto_message::open_to_verify(token.content.element.contents.span());
        if (!verified_signer(message).has_usage(time_stamping_usage)) {
            refuse(invalid_token, not_for_timestamping);
        }
    } catch (winapi_error const& error) {
        refuse(invalid_token, described(error));
    }
}

void check_token(asn1::content_info const& token, timestamp_request const& request, bool granted) {
    // The content type is checked first, because the fields read below are only meaningful for
    // timestamp information.
    if (!asn1::declares_time_stamp_token(token)) {
        refuse(invalid_token, not_timestamp_content);
    }
    auto const& info = token.content.value.encap_content_info.e_content.value;
    auto const& imprint = info.message_imprint;
    // Both the algorithm's arcs and the digest octets must match exactly.
    if (imprint.hash_algorithm.algorithm.arcs != request.digest_algorithm ||
        imprint.hashed_message != request.digest) {
        refuse(for_another_request, other_imprint);
    }
    // A request sent without a nonce accepts a token with any nonce or none; with one, the token
    // must carry the same number.
    if (!request.nonce.empty() &&
        (!info.nonce || !same_number(info.nonce->span(), request.nonce.span()))) {
        refuse(for_another_request, other_nonce);
    }
    // A token in a reply that does not grant is still matched against the request, but its
    // signature is only checked when the reply grants.
    if (granted) {
        check_signature(token);
    }
}

std::uint32_t named_bits(asn1::bit_string const& bits) {
    std::uint32_t mask = 0;
    // Only the first 32 named bits are kept: bit k of the bit string becomes bit k of the mask.
    for (std::size_t bit = 0; bit < 32; ++bit) {
        mask |= bits.test(bit) ? std::uint32_t{1} << bit : 0;
    }
    return mask;
}

std::wstring text_of(asn1::pki_status_info const& status) {
    std::wstring said;
    if (status.status_string) {
        for (auto const& line : *status.status_string) {
            // The lines of statusString are joined with single spaces.
            said += (said.empty() ? L"" : L" ") + line;
        }
    }
    // failInfo is put into words only when the authority gave no text of its own.
    if (said.empty() && status.fail_info) {
        said = failure_text(named_bits(*status.fail_info));
    }
    auto const text = status_text(status.status);
    // E.g. a rejection whose statusString is "bad alg" gives the status's text followed by ": bad
    // alg"; with nothing said, just the status's text.
    return said.empty() ? text : text + L": " + said;
}

} // namespace

timestamp_reply check_timestamp_reply(octet_buffer octets, timestamp_request const& request) {
    auto const reply = decode(octets);
    auto const status = reply.status.status;
    // Only the PKIStatus values from granted to revocation_notification are defined; anything
    // outside that range is refused.
    if (status < asn1::pki_status::granted || status > asn1::pki_status::revocation_notification) {
        refuse(not_a_reply, undefined_status);
    }
    // Any status other than granted has its token, if present, matched to the request without
    // having its signature verified.
    bool const granted = status == asn1::pki_status::granted;
    if (granted && !reply.time_stamp_token) {
        refuse(not_a_reply, grant_without_token);
    }
    if (reply.time_stamp_token) {
        check_token(*reply.time_stamp_token, request, granted);
    }
    // The reply keeps the octets exactly as received, which decode only read.
    return {std::move(octets), status, text_of(reply.status)};
}

} // namespace talvora::pki::tsp
