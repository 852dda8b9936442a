/*
 * Checks the timestamp token attached to a CMS signer against a digest of that signer's signature
 * value, and converts a timestamp's calendar fields into a time point. embedded_timestamp finds
 * the attribute and rejects a value that is not a SEQUENCE. It then runs check_token under
 * guarded_check, which turns any failure into an invalid result.
 */
#include "talvora/pki/utils/embedded_timestamp.hpp"

#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/utils/timestamp_token_check.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message bad_token_attribute{
    localisation::uncatalogued, L"The timestamp attribute does not hold a token."};

std::span<std::uint8_t const> bytes_of(ASN1_STRING const* s) {
    return {ASN1_STRING_get0_data(s), static_cast<std::size_t>(ASN1_STRING_length(s))};
}

// Digests into a buffer sized for the largest digest, then trims it to the length written, so
// SHA-256 yields 32 bytes. An unknown algorithm or a failed digest yields an empty buffer.
octet_buffer digest_of(std::span<std::uint8_t const> bytes, EVP_MD const* md) {
    auto value = octet_buffer::of_size(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (md == nullptr ||
        EVP_Digest(bytes.data(), bytes.size(), value.data(), &length, md, nullptr) != 1) {
        return {};
    }
    return octet_buffer{std::span{value.data(), length}};
}

// Checks the token against the digest of the signer's signature value, made with the
// algorithm the token's imprint names.
void check_token(CMS_SignerInfo* signer, ASN1_STRING const* token,
                 timestamp_verification_result& result) {
    auto const decoded = asn1::decode_time_stamp_token(octet_buffer{bytes_of(token)});
    auto const& imprint = decoded.content.value.encap_content_info.e_content.value.message_imprint;
    // With the last argument 1, OBJ_txt2obj accepts only the dotted numeric form. An unparsable
    // OID leaves the pointer null, which makes md null.
    detail::asn1_object_ptr const oid{
        OBJ_txt2obj(imprint.hash_algorithm.algorithm.to_string().c_str(), 1)};
    EVP_MD const* const md = oid ? EVP_get_digestbyobj(oid.get()) : nullptr;
    auto const expected = digest_of(bytes_of(CMS_SignerInfo_get0_signature(signer)), md);
    check_timestamp_token(decoded, expected, result);
}

} // namespace

std::shared_ptr<timestamp_verification_result> embedded_timestamp(CMS_SignerInfo* signer) {
    // Passing -1 searches from the first attribute, so only the first timestamp attribute is
    // checked.
    int const at = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) {
        return nullptr;
    }
    auto result = std::make_shared<timestamp_verification_result>();
    ASN1_TYPE const* const token = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(signer, at), 0);
    // The token is a DER SEQUENCE whose bytes value.sequence holds; any other type is reported
    // without decoding.
    if (token == nullptr || token->type != V_ASN1_SEQUENCE) {
        result->checked = true;
        result->valid = false;
        result->message = localisation::translate(bad_token_attribute);
        return result;
    }
    talvora::guarded_check(
        [&] { check_token(signer, token->value.sequence, *result); },
        [&](detailed_runtime_error const& error) { result->record_error(error); },
        [&] {
            result->checked = true;
            result->valid = false;
        });
    return result;
}

std::optional<time_point> time_point_of(timestamp_time const& time) {
    using namespace std::chrono;
    if (!time.valid) {
        return std::nullopt;
    }
    year_month_day const date{year{time.year}, month{time.month}, day{time.day}};
    // Second 60 admits a leap second: 23:59:60 adds 60 seconds and lands on 00:00:00 of the next
    // day. date.ok rejects a day past the month's end.
    if (!date.ok() || time.hour > 23 || time.minute > 59 || time.second > 60) {
        return std::nullopt;
    }
    return time_point{sys_days{date}} + hours{time.hour} + minutes{time.minute} +
           seconds{time.second};
}

} // namespace talvora::pki
