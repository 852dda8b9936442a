#include "talvora/pdf/signing/pdf_signature.hpp"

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

namespace talvora::pdf::signing {
namespace {

constexpr localisation::catalogue_message error_creating_signature{{.dormisk = 177},
                                                                   L"Error creating PDF signature"};
constexpr localisation::catalogue_message error_encoding_signing_time{
    {.dormisk = 176}, L"Error encoding ASN attribute"};
constexpr localisation::catalogue_message error_encoding_timestamp{{.dormisk = 175},
                                                                   L"Error encoding ASN attribute"};

constexpr std::size_t max_chain_length = 32;

EVP_MD const* message_digest(signature_digest digest) {
    return digest == signature_digest::sha256 ? EVP_sha256() : EVP_sha1();
}

bool self_signed(X509 const* cert) {
    return X509_check_issued(const_cast<X509*>(cert), const_cast<X509*>(cert)) == X509_V_OK;
}

std::optional<pki::certificate> issuer_of(pki::certificate const& cert,
                                          std::vector<pki::certificate> const& candidates) {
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
void add_signed_attributes(CMS_SignerInfo* signer, octet_buffer const& content_digest) {
    add_signed_attribute(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data),
                         -1, error_creating_signature);
    add_signed_attribute(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                         content_digest.data(), static_cast<int>(content_digest.size()),
                         error_creating_signature);
    detail::asn1_time_ptr const now{
        detail::check_openssl(X509_gmtime_adj(nullptr, 0), error_encoding_signing_time)};
    add_signed_attribute(signer, NID_pkcs9_signingTime, V_ASN1_UTCTIME, now.get(), -1,
                         error_encoding_signing_time);
}

octet_buffer encoded(CMS_ContentInfo* message) {
    int const length =
        detail::check_openssl(i2d_CMS_ContentInfo(message, nullptr), error_creating_signature);
    auto bytes = octet_buffer::of_size(static_cast<std::size_t>(length));
    unsigned char* out = bytes.data();
    detail::check_openssl(i2d_CMS_ContentInfo(message, &out), error_creating_signature);
    return bytes;
}

octet_buffer signed_message(signing_identity const& signer, signature_digest digest,
                            octet_buffer const& content_digest) {
    unsigned const flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    detail::cms_ptr const message{detail::check_openssl(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), error_creating_signature)};
    auto* const key = const_cast<EVP_PKEY*>(signer.key.info().signing_key.get());
    CMS_SignerInfo* const info =
        detail::check_openssl(CMS_add1_signer(message.get(), const_cast<X509*>(signer.cert.x509()),
                                              key, message_digest(digest), flags),
                              error_creating_signature);
    for (auto const& cert : signer.chain) {
        if (X509_cmp(cert.x509(), signer.cert.x509()) != 0) {
            detail::check_openssl(CMS_add1_cert(message.get(), const_cast<X509*>(cert.x509())),
                                  error_creating_signature);
        }
    }
    add_signed_attributes(info, content_digest);
    detail::check_openssl(CMS_SignerInfo_sign(info), error_creating_signature);
    return encoded(message.get());
}

// The attribute id-aa-timeStampToken holding the token, DER.
octet_buffer timestamp_attribute(octet_buffer const& token) {
    detail::x509_attribute_ptr const attribute{detail::check_openssl(
        X509_ATTRIBUTE_create_by_NID(nullptr, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                     token.data(), static_cast<int>(token.size())),
        error_encoding_timestamp)};
    int const length = detail::check_openssl(i2d_X509_ATTRIBUTE(attribute.get(), nullptr),
                                             error_encoding_timestamp);
    auto bytes = octet_buffer::of_size(static_cast<std::size_t>(length));
    unsigned char* out = bytes.data();
    detail::check_openssl(i2d_X509_ATTRIBUTE(attribute.get(), &out), error_encoding_timestamp);
    return bytes;
}

pki::hash_algorithm imprint_algorithm(signature_digest digest) {
    return digest == signature_digest::sha256 ? pki::hash_algorithm::sha256
                                              : pki::hash_algorithm::sha1;
}

// The signature with the authority's token over its signature value.
octet_buffer timestamped(octet_buffer const& signature, signature_digest digest,
                         pki::timestamp_client const& authority) {
    auto message = pki::crypto_message::open(signature.span(), pki::cmsg_detached_flag, 0);
    pki::csp const provider = pki::acquire();
    pki::hash const imprint = pki::create_hash(provider, imprint_algorithm(digest));
    pki::add(imprint, message.parameter(pki::cmsg_encrypted_digest, 0).span());
    auto const reply = authority.request_timestamp(imprint, provider);
    auto const response = pki::tsp::tsa_response_reader(reply.octets);
    pki::tsp::check_tsa_response(*response);
    message.add_unauthenticated_attribute(0, timestamp_attribute(response->token).span());
    return message.parameter(pki::cmsg_encoded_message, 0);
}

} // namespace

std::vector<pki::certificate> certificate_chain(pki::certificate const& cert) {
    std::vector<pki::certificate> const candidates = pki::all_user_stores();
    std::vector<pki::certificate> chain{cert};
    while (chain.size() < max_chain_length && !self_signed(chain.back().x509())) {
        auto issuer = issuer_of(chain.back(), candidates);
        if (!issuer) {
            break;
        }
        chain.push_back(std::move(*issuer));
    }
    return chain;
}

signed_bytes_digest::signed_bytes_digest(signature_digest digest)
    : digest_{digest}, context_{EVP_MD_CTX_new()} {
    detail::check_openssl(context_.get(), error_creating_signature);
    detail::check_openssl(EVP_DigestInit_ex(context_.get(), message_digest(digest), nullptr),
                          error_creating_signature);
}

signed_bytes_digest::signed_bytes_digest(signed_bytes_digest const& other)
    : digest_{other.digest_}, context_{EVP_MD_CTX_new()} {
    detail::check_openssl(context_.get(), error_creating_signature);
    detail::check_openssl(EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()),
                          error_creating_signature);
}

void signed_bytes_digest::add(std::span<std::uint8_t const> bytes) {
    detail::check_openssl(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()),
                          error_creating_signature);
}

void signed_bytes_digest::add(std::string_view bytes) {
    add(std::span{reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
}

octet_buffer signed_bytes_digest::finish() {
    auto value = octet_buffer::of_size(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    detail::check_openssl(EVP_DigestFinal_ex(context_.get(), value.data(), &length),
                          error_creating_signature);
    return octet_buffer{std::span{value.data(), length}};
}

std::optional<octet_buffer> create_signature(signing_identity const& signer,
                                             signature_digest digest,
                                             octet_buffer const& content_digest,
                                             pki::timestamp_client const* authority,
                                             std::size_t max_size) {
    octet_buffer signature = signed_message(signer, digest, content_digest);
    if (signature.size() > max_size) {
        return std::nullopt;
    }
    if (authority != nullptr) {
        signature = timestamped(signature, digest, *authority);
    }
    if (signature.size() > max_size) {
        return std::nullopt;
    }
    return signature;
}

} // namespace talvora::pdf::signing
