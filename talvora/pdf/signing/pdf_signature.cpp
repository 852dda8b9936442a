/*
 * Computes the digest of the signed bytes through OpenSSL's EVP interface and produces the
 * detached CMS signature, with an optional timestamp, that fills the signature dictionary's
 * /Contents. signed_bytes_digest accumulates bytes in an EVP context. It can be duplicated partway
 * through so that one prefix feeds several computations, and it yields the digest with finish.
 * create_signature hands that digest to the pki layer and returns nothing when the result exceeds
 * the caller's size limit.
 */
#include "talvora/pdf/signing/pdf_signature.hpp"

#include "talvora/detail/openssl_check.hpp"

#include <openssl/evp.h>

namespace talvora::pdf::signing {
namespace {

constexpr localisation::catalogue_message error_creating_signature{{.dormisk = 177},
                                                                   L"Error creating PDF signature"};
constexpr localisation::catalogue_message error_encoding_signing_time{
    {.dormisk = 176}, L"Error encoding ASN attribute"};
constexpr localisation::catalogue_message error_encoding_timestamp{{.dormisk = 175},
                                                                   L"Error encoding ASN attribute"};

pki::cms_signature_messages const pdf_signature_messages{
    .creating = error_creating_signature,
    .signing_time = error_encoding_signing_time,
    .timestamp_attr = error_encoding_timestamp,
};

// Any value other than sha256 selects SHA-1.
EVP_MD const* message_digest(signature_digest digest) {
    return digest == signature_digest::sha256 ? EVP_sha256() : EVP_sha1();
}

} // namespace

signed_bytes_digest::signed_bytes_digest(signature_digest digest)
    : digest_{digest}, context_{EVP_MD_CTX_new()} {
    detail::check_openssl(context_.get(), error_creating_signature);
    detail::check_openssl(EVP_DigestInit_ex(context_.get(), message_digest(digest), nullptr),
                          error_creating_signature);
}

signed_bytes_digest::signed_bytes_digest(signed_bytes_digest const& other)
    : digest_{other.digest_}, context_{EVP_MD_CTX_new()} {
    detail::check_openssl(context_.get(), error_creating_signature);
    // Duplicates the other context's running state, so later add calls on either copy leave the
    // other unchanged.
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
    // Sized for the largest digest OpenSSL produces. The result is trimmed to the reported length,
    // 20 bytes for SHA-1 or 32 for SHA-256.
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
    octet_buffer signature =
        pki::detached_signature(signer, digest, content_digest, pdf_signature_messages);
    // Checked before timestamping, so an oversized signature costs no request to the authority. It
    // is checked again afterwards because the token makes the signature longer.
    if (signature.size() > max_size) {
        return std::nullopt;
    }
    if (authority != nullptr) {
        signature = pki::with_timestamp(signature, digest, *authority, pdf_signature_messages);
    }
    if (signature.size() > max_size) {
        return std::nullopt;
    }
    return signature;
}

} // namespace talvora::pdf::signing
