/*
 * Checks one detached CMS signature of a PDF over its two byte ranges. check_cms_signature parses
 * the DER with parsed_message, requires detached content and at least one signer, and then works
 * only with the first signer. For that signer it resolves the digest algorithm, reads the embedded
 * timestamp and finds the certificate in the message or the lookup stores. It then digests the
 * ranges with range_digest and tests the messageDigest attribute before the signature value. Each
 * failure goes through fail and returns at once, leaving later verdict fields untouched, and
 * OpenSSL's error queue is cleared after calls that may fill it.
 */
#include "talvora/pdf/checking/pdf_signature_check.hpp"

#include "talvora/data/file.hpp"
#include "talvora/detail/openssl_cms_handles.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/utils/embedded_timestamp.hpp"

#include <algorithm>
#include <optional>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::pdf::checking {
namespace {

constexpr localisation::catalogue_message not_a_signature{
    localisation::uncatalogued, L"The signature is not a CMS signed-data message."};
constexpr localisation::catalogue_message not_detached{
    localisation::uncatalogued,
    L"The signature holds its content; only detached signatures are checked."};
constexpr localisation::catalogue_message no_signer{localisation::uncatalogued,
                                                    L"The signature has no signer."};
constexpr localisation::catalogue_message unknown_digest{
    localisation::uncatalogued, L"The signature's digest algorithm is unknown."};
constexpr localisation::catalogue_message digest_mismatch{
    localisation::uncatalogued,
    L"The signed bytes of the file do not match the signature: they were changed after signing."};
constexpr localisation::catalogue_message bad_signature_value{
    localisation::uncatalogued,
    L"The signature value does not verify with the signer's certificate."};
constexpr localisation::catalogue_message no_certificate{
    localisation::uncatalogued,
    L"The signer's certificate is neither in the signature nor in a store."};

// A view over the string's own bytes, usable only while the string lives.
std::span<std::uint8_t const> bytes_of(ASN1_STRING const* s) {
    return {ASN1_STRING_get0_data(s), static_cast<std::size_t>(ASN1_STRING_length(s))};
}

// Marks the result checked and invalid and replaces both message and detail, so a later call
// overwrites an earlier reason.
void fail(pki::verification_result& result, localisation::catalogue_message const& why) {
    result.checked = true;
    result.valid = false;
    result.message = localisation::translate(why);
    result.detail.clear();
}

// The message in `der`, whose bytes after its encoding must all be zero.
detail::cms_ptr parsed_message(std::string const& der) {
    auto const* cursor = reinterpret_cast<unsigned char const*>(der.data());
    // d2i_CMS_ContentInfo moves the cursor past what it decoded, which gives the length of the
    // encoding below.
    detail::cms_ptr message{d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size()))};
    // A parse failure leaves entries on OpenSSL's error queue; clearing them keeps them out of
    // later checks.
    ERR_clear_error();
    if (!message || OBJ_obj2nid(CMS_get0_type(message.get())) != NID_pkcs7_signed) {
        return {};
    }
    auto const used =
        static_cast<std::size_t>(cursor - reinterpret_cast<unsigned char const*>(der.data()));
    // /Contents is usually reserved larger than the signature. With 3000 bytes of which the
    // encoding uses 2500, the last 500 must all be zero, and any other byte rejects the message as
    // not a signature.
    if (!std::all_of(der.begin() + static_cast<std::ptrdiff_t>(used), der.end(),
                     [](char c) { return c == 0; })) {
        return {};
    }
    return message;
}

std::string digest_name(EVP_MD const* md) {
    switch (EVP_MD_get_type(md)) {
    case NID_sha1:
        return "SHA-1";
    case NID_sha224:
        return "SHA-224";
    case NID_sha256:
        return "SHA-256";
    case NID_sha384:
        return "SHA-384";
    case NID_sha512:
        return "SHA-512";
    default:
        // Any other digest is named by OpenSSL's short name for its type.
        return OBJ_nid2sn(EVP_MD_get_type(md));
    }
}

EVP_MD const* signer_digest(CMS_SignerInfo* signer) {
    X509_ALGOR* algorithm = nullptr;
    // Only the digest algorithm is asked for. A signer info without one yields null, as does an
    // algorithm OpenSSL has no digest for, and the caller reports both as unknown.
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &algorithm, nullptr);
    if (algorithm == nullptr) {
        return nullptr;
    }
    ASN1_OBJECT const* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    return EVP_get_digestbyobj(oid);
}

// The digest of the two byte ranges, read in chunks.
octet_buffer range_digest(byte_source const& source, std::array<std::uint64_t, 4> const& ranges,
                          EVP_MD const* md) {
    detail::evp_md_ctx_ptr const context{EVP_MD_CTX_new()};
    // Failing to create or start the context is reported as bad_alloc.
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        throw std::bad_alloc{};
    }
    std::vector<std::uint8_t> chunk(data::max_read_chunk);
    // ranges holds offset and length pairs, so r takes 0 and 2, and each range runs from ranges[r]
    // to ranges[r] + ranges[r + 1].
    for (std::size_t r = 0; r < 4; r += 2) {
        for (std::uint64_t at = ranges[r], end = ranges[r] + ranges[r + 1]; at < end;) {
            // Reads at most one chunk, less at the range's end: with 10 bytes left and a 4-byte
            // chunk the reads are 4, 4 and 2.
            auto const wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
            std::size_t const got = source.read_at(at, std::span{chunk}.first(wanted));
            // A read that returns nothing ends that range early, so the digest covers fewer bytes
            // and will not match the signature.
            if (got == 0) {
                break;
            }
            EVP_DigestUpdate(context.get(), chunk.data(), got);
            at += got;
        }
    }
    // Sized for the largest digest, then cut to the length EVP_DigestFinal_ex reports.
    auto value = octet_buffer::of_size(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), value.data(), &length);
    return octet_buffer{std::span{value.data(), length}};
}

std::optional<pki::certificate> signer_certificate(CMS_ContentInfo* message,
                                                   CMS_SignerInfo* signer) {
    // The message's own certificates are tried first; CMS_SignerInfo_cert_cmp returns 0 when a
    // certificate fits the signer's identifier.
    detail::x509_stack_ptr const carried{CMS_get1_certs(message)};
    for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i) {
        X509* const candidate = sk_X509_value(carried.get(), i);
        if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0) {
            return pki::certificate{detail::share(candidate)};
        }
    }
    // The user's stores are searched only when no carried certificate fits, and the first match
    // wins.
    for (auto const& store : pki::signer_lookup_stores()) {
        for (auto const& cert : store.certificates()) {
            if (CMS_SignerInfo_cert_cmp(signer, const_cast<X509*>(cert.x509())) == 0) {
                return cert;
            }
        }
    }
    return std::nullopt;
}

// The signature value over the signed attributes (which carry the content's digest), or
// without them directly over the content's digest.
bool signature_value_holds(CMS_SignerInfo* signer, pki::certificate const& cert, EVP_MD const* md,
                           octet_buffer const& content_digest) {
    // CMS_SignerInfo_verify checks with the certificate set on the signer info, so it must be set
    // before either branch.
    CMS_SignerInfo_set1_signer_cert(signer, const_cast<X509*>(cert.x509()));
    if (CMS_signed_get_attr_count(signer) > 0) {
        // With signed attributes the value signs their encoding, which carries the content digest
        // that content_digest_matches has already compared.
        bool const holds = CMS_SignerInfo_verify(signer) == 1;
        ERR_clear_error();
        return holds;
    }
    EVP_PKEY* const key = X509_get0_pubkey(cert.x509());
    // A certificate without a public key leaves the context null, and the signature then does not
    // hold.
    detail::evp_pkey_ctx_ptr const context{key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr};
    ASN1_OCTET_STRING const* const value = CMS_SignerInfo_get0_signature(signer);
    // Without signed attributes the value is verified directly against the computed digest, with
    // md set as the signature digest.
    bool const holds = context && EVP_PKEY_verify_init(context.get()) == 1 &&
                       EVP_PKEY_CTX_set_signature_md(context.get(), md) == 1 &&
                       EVP_PKEY_verify(context.get(), ASN1_STRING_get0_data(value),
                                       static_cast<std::size_t>(ASN1_STRING_length(value)),
                                       content_digest.data(), content_digest.size()) == 1;
    ERR_clear_error();
    return holds;
}

// Whether the digest the signed attributes name is the digest of the signed bytes; true
// for a signature without signed attributes, whose value covers that digest directly.
bool content_digest_matches(CMS_SignerInfo* signer, octet_buffer const& content_digest) {
    // Without signed attributes there is nothing to compare here; signature_value_holds checks the
    // digest itself.
    if (CMS_signed_get_attr_count(signer) <= 0) {
        return true;
    }
    // lastpos -3 makes OpenSSL return null unless messageDigest occurs once with a single value; a
    // value of another type also gives null, and null fails.
    auto const* const named = static_cast<ASN1_OCTET_STRING const*>(CMS_signed_get0_data_by_OBJ(
        signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    return named != nullptr && std::ranges::equal(bytes_of(named), content_digest.span());
}

} // namespace

cms_verdict check_cms_signature(byte_source const& source,
                                std::array<std::uint64_t, 4> const& ranges,
                                std::string const& der) {
    cms_verdict verdict;
    verdict.signature = std::make_shared<pki::signature_verification_result>();
    auto& signature = *verdict.signature;
    // Trailing zero padding is allowed. Any other trailing byte, or a message that is not
    // signed-data, fails as not a signature.
    detail::cms_ptr const message = parsed_message(der);
    if (!message) {
        fail(signature, not_a_signature);
        return verdict;
    }
    // A null pointer means the content type has no content field; a non-null content means the
    // data is embedded rather than detached.
    ASN1_OCTET_STRING** const content = CMS_get0_content(message.get());
    if (content == nullptr || *content != nullptr) {
        fail(signature, not_detached);
        return verdict;
    }
    STACK_OF(CMS_SignerInfo)* const signers = CMS_get0_SignerInfos(message.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) < 1) {
        fail(signature, no_signer);
        return verdict;
    }
    // Only the first signer is checked; any others are ignored.
    CMS_SignerInfo* const signer = sk_CMS_SignerInfo_value(signers, 0);
    // Set as soon as a signer exists, so it stays true even when a later step fails.
    signature.signature_present = true;
    EVP_MD const* const md = signer_digest(signer);
    if (md == nullptr) {
        fail(signature, unknown_digest);
        return verdict;
    }
    verdict.digest = digest_name(md);
    // Read before the certificate lookup, so a verdict that fails for lack of a certificate still
    // reports the timestamp.
    verdict.timestamp = pki::embedded_timestamp(signer);
    signature.signer = signer_certificate(message.get(), signer);
    if (!signature.signer) {
        fail(signature, no_certificate);
        return verdict;
    }
    octet_buffer const computed = range_digest(source, ranges, md);
    // The messageDigest attribute is compared before the signature value, so a file changed after
    // signing is reported as that rather than as a bad value.
    if (!content_digest_matches(signer, computed)) {
        fail(signature, digest_mismatch);
    } else if (!signature_value_holds(signer, *signature.signer, md, computed)) {
        fail(signature, bad_signature_value);
    } else {
        signature.record_success();
    }
    // Linked only when both are valid: the signature result then holds the timestamp, and the
    // timestamp holds the same shared signature result.
    if (signature.valid && verdict.timestamp && verdict.timestamp->valid) {
        signature.timestamp = verdict.timestamp;
        verdict.timestamp->signature = verdict.signature;
    }
    return verdict;
}

} // namespace talvora::pdf::checking
