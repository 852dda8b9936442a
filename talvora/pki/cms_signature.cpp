/*
 * Builds detached CMS signatures over a digest the caller has computed, and adds timestamps to
 * them afterwards. certificate_chain collects the signer's issuers from the user's stores;
 * detached_signature signs with the signer's key, embeds those certificates and adds content type,
 * message digest and signing time as signed attributes; with_timestamp reopens the encoded
 * signature, has an authority timestamp a hash of signer 0's cmsg_encrypted_digest parameter and
 * stores the token as an unauthenticated attribute.
 */
#include "talvora/pki/cms_signature.hpp"

#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_cms_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/tsp.hpp"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

constexpr std::size_t max_chain_length = 32;

EVP_MD const* message_digest(signature_digest digest) {
    // Any value other than sha256 means SHA-1; hash_algorithm_of maps the same way, so the two
    // agree.
    return digest == signature_digest::sha256 ? EVP_sha256() : EVP_sha1();
}

bool self_signed(X509 const* cert) {
    // X509_check_issued compares names and key identifiers; it does not verify the signature.
    return X509_check_issued(const_cast<X509*>(cert), const_cast<X509*>(cert)) == X509_V_OK;
}

std::optional<certificate> issuer_of(certificate const& cert,
                                     std::vector<certificate> const& candidates) {
    for (auto const& candidate : candidates) {
        if (X509_check_issued(const_cast<X509*>(candidate.x509()),
                              const_cast<X509*>(cert.x509())) == X509_V_OK) {
            return candidate;
        }
    }
    return std::nullopt;
}

void add_signed_attribute(CMS_SignerInfo* signer, int nid, int type, void const* value, int length,
                          localisation::catalogue_message const& message) {
    detail::check_openssl(CMS_signed_add1_attr_by_NID(signer, nid, type, value, length), message);
}

// The signed attributes: content type, the digest of the signed bytes, the signing time.
void add_signed_attributes(CMS_SignerInfo* signer, octet_buffer const& content_digest,
                           cms_signature_messages const& messages) {
    // Length -1 passes an ASN.1 value itself rather than raw bytes; the signing time below is
    // passed the same way.
    add_signed_attribute(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data),
                         -1, messages.creating);
    // The content is never given to CMS, so this digest is what the signature covers; it must be
    // made with the algorithm `digest` names.
    add_signed_attribute(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                         content_digest.data(), static_cast<int>(content_digest.size()),
                         messages.creating);
    detail::asn1_time_ptr const now{
        detail::check_openssl(X509_gmtime_adj(nullptr, 0), messages.signing_time)};
    add_signed_attribute(signer, NID_pkcs9_signingTime, V_ASN1_UTCTIME, now.get(), -1,
                         messages.signing_time);
}

octet_buffer encoded(CMS_ContentInfo* message, localisation::catalogue_message const& failure) {
    // Two passes: with a null output i2d only returns the length, and the second call writes into
    // a buffer of that size.
    int const length = detail::check_openssl(i2d_CMS_ContentInfo(message, nullptr), failure);
    auto bytes = octet_buffer::of_size(static_cast<std::size_t>(length));
    unsigned char* out = bytes.data();
    detail::check_openssl(i2d_CMS_ContentInfo(message, &out), failure);
    return bytes;
}

// The attribute id-aa-timeStampToken holding the token, DER.
octet_buffer timestamp_attribute(octet_buffer const& token,
                                 localisation::catalogue_message const& failure) {
    // The token's DER is stored as a SEQUENCE-typed attribute value, encoded with the same
    // two-pass i2d as above.
    detail::x509_attribute_ptr const attribute{detail::check_openssl(
        X509_ATTRIBUTE_create_by_NID(nullptr, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                     token.data(), static_cast<int>(token.size())),
        failure)};
    int const length = detail::check_openssl(i2d_X509_ATTRIBUTE(attribute.get(), nullptr), failure);
    auto bytes = octet_buffer::of_size(static_cast<std::size_t>(length));
    unsigned char* out = bytes.data();
    detail::check_openssl(i2d_X509_ATTRIBUTE(attribute.get(), &out), failure);
    return bytes;
}

} // namespace

hash_algorithm hash_algorithm_of(signature_digest digest) {
    return digest == signature_digest::sha256 ? hash_algorithm::sha256 : hash_algorithm::sha1;
}

std::vector<certificate> certificate_chain(certificate const& cert) {
    std::vector<certificate> const candidates = all_user_stores();
    std::vector<certificate> chain{cert};
    // Up to 32 certificates; the walk stops at a self-signed one or when no candidate issued the
    // last, and the cap also ends a loop of certificates issuing each other.
    while (chain.size() < max_chain_length && !self_signed(chain.back().x509())) {
        auto issuer = issuer_of(chain.back(), candidates);
        if (!issuer) {
            break;
        }
        chain.push_back(std::move(*issuer));
    }
    return chain;
}

octet_buffer detached_signature(signing_identity const& signer, signature_digest digest,
                                octet_buffer const& content_digest,
                                cms_signature_messages const& messages) {
    // CMS_PARTIAL leaves the message unsigned so attributes can be added before
    // CMS_SignerInfo_sign; CMS_DETACHED keeps the content out; CMS_NOSMIMECAP omits the
    // capabilities attribute.
    unsigned const flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    detail::cms_ptr const message{detail::check_openssl(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), messages.creating)};
    auto* const key = const_cast<EVP_PKEY*>(signer.key.info().signing_key.get());
    CMS_SignerInfo* const info =
        detail::check_openssl(CMS_add1_signer(message.get(), const_cast<X509*>(signer.cert.x509()),
                                              key, message_digest(digest), flags),
                              messages.creating);
    for (auto const& cert : signer.chain) {
        // The signer's own certificate is skipped here, since CMS_add1_signer already adds it.
        if (X509_cmp(cert.x509(), signer.cert.x509()) != 0) {
            detail::check_openssl(CMS_add1_cert(message.get(), const_cast<X509*>(cert.x509())),
                                  messages.creating);
        }
    }
    add_signed_attributes(info, content_digest, messages);
    // Signing comes after the attributes, since the signature covers them.
    detail::check_openssl(CMS_SignerInfo_sign(info), messages.creating);
    return encoded(message.get(), messages.creating);
}

octet_buffer with_timestamp(octet_buffer const& signature, signature_digest digest,
                            timestamp_client const& authority,
                            cms_signature_messages const& messages) {
    auto message = crypto_message::open(signature.span(), cmsg_detached_flag, 0);
    csp const provider = acquire();
    // The imprint uses the same algorithm as the signature digest.
    hash const imprint = create_hash(provider, hash_algorithm_of(digest));
    add(imprint, message.parameter(cmsg_encrypted_digest, 0).span());
    auto const reply = authority.request_timestamp(imprint, provider);
    auto const response = tsp::tsa_response_reader(reply.octets);
    // The reply is checked before its token is attached, and the message is then encoded again
    // with that attribute.
    tsp::check_tsa_response(*response);
    message.add_unauthenticated_attribute(
        0, timestamp_attribute(response->token, messages.timestamp_attr).span());
    return message.parameter(cmsg_encoded_message, 0);
}

} // namespace talvora::pki
