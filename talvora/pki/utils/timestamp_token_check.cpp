/*
 * Checks a timestamp token against an expected message imprint and fills the result as it goes.
 * The result is marked checked first, then the time and authority name are read and the token's
 * signer is verified. Success is recorded only when the imprint matches, the signer certificate
 * carries the time-stamping usage, and the token declares itself a time-stamp token. A failure to
 * verify the signature is raised rather than recorded.
 */
#include "talvora/pki/utils/timestamp_token_check.hpp"

#include "talvora/pki/crypt_message.hpp"

#include <variant>

namespace talvora::pki {
namespace {

constexpr char const* time_stamping_usage = "1.3.6.1.5.5.7.3.8";

// The authority's name: the values of a directory name joined with ", ", or the text of
// the other kinds of name.
std::wstring authority_name(std::optional<asn1::general_name> const& tsa) {
    if (!tsa) {
        return {};
    }
    return std::visit(
        [](auto const& value) -> std::wstring {
            using type = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<type, asn1::name>) {
                std::wstring joined;
                for (auto const& rdn : value) {
                    for (auto const& attribute : rdn) {
                        joined += (joined.empty() ? L"" : L", ") + attribute.value;
                    }
                }
                return joined;
            } else if constexpr (std::is_same_v<type, std::wstring>) {
                return value;
            } else {
                return {};
            }
        },
        *tsa);
}

} // namespace

void check_timestamp_token(asn1::content_info const& token, octet_buffer const& expected_imprint,
                           timestamp_verification_result& result) {
    // Set before anything can raise, so a result whose check threw still shows as checked.
    result.checked = true;
    auto const& info = token.content.value.encap_content_info.e_content.value;
    bool const imprint_matches = info.message_imprint.hashed_message == expected_imprint;
    result.time = parse_generalized_time(info.gen_time);
    result.tsa_name = authority_name(info.tsa);

    auto const message = crypto_message::open_to_verify(token.content.element.contents.span());
    result.token_certificates = message.message_certificates();
    auto const stores = signer_lookup_stores();
    // Verification is first tried with the extra check enabled; tsa_trusted is set only when that
    // succeeds. A winapi_error falls back to verifying without it, leaving tsa_trusted as it was.
    try {
        message.verify_signer(stores, true);
        result.tsa_trusted = true;
    } catch (winapi_error const&) {
        message.verify_signer(stores, false); // raises when the signature does not hold
    }
    result.tsa_certificate = message.signer_certificate(stores);
    bool const usage = result.tsa_certificate->has_usage(time_stamping_usage);
    // All three conditions are needed; with any of them false the result is left checked but
    // without a recorded success.
    if (imprint_matches && usage && asn1::declares_time_stamp_token(token)) {
        result.record_success();
    }
}

} // namespace talvora::pki
