/*
 * Wraps an OpenSSL CMS_ContentInfo as crypto_message, which opens signed-data messages, verifies
 * their first signer, reads back signature values or the encoding, and adds unsigned attributes.
 * Bare SignedData bytes are wrapped in a ContentInfo before decoding and unwrapped again when
 * encoded; bare_ records which form to give back. open_to_verify can take the certificates out of
 * the message first, and carried_apart_ then stands in for them during verification and in
 * message_certificates, while encoding and adding attributes are refused. Failures become
 * winapi_error with Windows-style codes, some of them taken from OpenSSL's error queue.
 */
#include "talvora/pki/crypt_message.hpp"

#include "talvora/asn1/cms_content_info.hpp"
#include "talvora/asn1/signed_data_certificates.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_cms_handles.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"

#include <openssl/err.h>

namespace talvora::pki {
namespace {

// These texts are not in the catalogue; they are shown as they are.
constexpr localisation::catalogue_message error_opening{localisation::uncatalogued,
                                                        L"Error opening encoded message"};
constexpr localisation::catalogue_message error_verifying{localisation::uncatalogued,
                                                          L"Error verifying message signature"};
constexpr localisation::catalogue_message error_adding_attribute{
    localisation::uncatalogued, L"Error adding unauthenticated message attribute"};
constexpr localisation::catalogue_message error_algorithm_info{localisation::uncatalogued,
                                                               L"Error querying algorithm info"};
constexpr localisation::catalogue_message error_parameter{
    {.dormisk = 155}, L"Error querying crypto message parameter"};

// The SignedData inside the ContentInfo OpenSSL encoded from a bare message: the exact
// encoding inside its [0].
octet_buffer unwrap_signed_data(octet_buffer const& content_info) {
    try {
        // The element size limit is the size of the whole input, so no element may claim to be
        // larger than the message that holds it.
        asn1::memory_source source{
            content_info, {.max_element_size = static_cast<std::uint32_t>(content_info.size())}};
        return asn1::decode<asn1::encoded_content_info_syntax>(source).content.element.contents;
    } catch (asn1::decoding_error const&) {
        // A ContentInfo that OpenSSL has just written but that does not decode is reported as a
        // failed parameter query with the ASN.1 error code.
        throw winapi_error{localisation::translate(error_parameter),
                           error_code::crypt_e_asn1_error};
    }
}

// Decodes exactly one DER ContentInfo and accepts it only when it is signed-data.
crypto_message_holder decode(std::span<std::uint8_t const> content_info) {
    unsigned char const* cursor = content_info.data();
    CMS_ContentInfo* const message =
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(content_info.size()));
    if (message == nullptr) {
        detail::raise_openssl_error(error_opening, error_code::crypt_e_asn1_error);
    }
    // The message is owned before the checks below, so one rejected for trailing bytes or for its
    // type is freed as the exception unwinds.
    crypto_message_holder holder{detail::cms_ptr{message}};
    // d2i stops at the end of the first element, so a cursor short of the span's end means
    // trailing bytes, which are refused.
    if (cursor != content_info.data() + content_info.size() ||
        OBJ_obj2nid(CMS_get0_type(message)) != NID_pkcs7_signed) {
        throw winapi_error{localisation::translate(error_opening), error_code::crypt_e_asn1_error};
    }
    return holder;
}

// Given a null output pointer, i2d allocates the DER itself. owned frees it at scope end, after
// the octet_buffer has copied it.
octet_buffer encode(CMS_ContentInfo* message, localisation::catalogue_message const& failure) {
    unsigned char* der = nullptr;
    int const length = detail::check_openssl(i2d_CMS_ContentInfo(message, &der), failure);
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
    return octet_buffer{std::span<std::uint8_t const>{der, static_cast<std::size_t>(length)}};
}

// Maps the reason of the newest OpenSSL error, which CMS_verify has just left, to a code: a
// missing signer certificate, a content digest mismatch, or otherwise a bad signature. It only
// peeks, so raise_openssl_error can still read the queue.
std::uint32_t verification_failure_code() {
    switch (ERR_GET_REASON(ERR_peek_last_error())) {
    case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
        return error_code::crypt_e_signer_not_found;
    case CMS_R_CONTENT_VERIFY_ERROR:
        return error_code::crypt_e_hash_value;
    default:
        return error_code::nte_bad_signature;
    }
}

// Pushes each certificate's X509 through detail::new_reference, in the vector's order. A push that
// fails is reported as out of memory.
void append(STACK_OF(X509) * stack, std::vector<certificate> const& certificates) {
    for (auto const& cert : certificates) {
        if (!detail::push(stack, detail::new_reference(cert.x509()))) {
            throw winapi_error{localisation::translate(error_verifying),
                               error_code::not_enough_memory};
        }
    }
}

// Flattens the stores into one stack in the given order, with each store's certificates in the
// order it lists them. This is the order in which OpenSSL tries the candidates.
detail::x509_stack_ptr certificate_stack(std::vector<cert_store> const& stores) {
    detail::x509_stack_ptr stack{sk_X509_new_null()};
    if (!stack) {
        throw winapi_error{localisation::translate(error_verifying), error_code::not_enough_memory};
    }
    for (auto const& store : stores) {
        append(stack.get(), store.certificates());
    }
    return stack;
}

} // namespace

// With cmsg_signed, the bare SignedData is wrapped in a ContentInfo so that OpenSSL can decode it.
// The bytes as given are kept as encoded_ in both cases.
crypto_message crypto_message::open(std::span<std::uint8_t const> bytes, std::uint32_t /*flags*/,
                                    std::uint32_t type) {
    bool const bare = (type == cmsg_signed);
    auto holder = bare ? decode(asn1::encode_content_info(asn1::id_signed_data, bytes).span())
                       : decode(bytes);
    return crypto_message{std::move(holder), octet_buffer{bytes}, bare};
}

// Falls back to opening the whole message when the SignedData does not parse, when
// split_certificates finds nothing to take apart, or when from_der rejects any carried
// certificate. Otherwise the remainder is decoded without its certificate set, and the
// certificates travel separately in carried_apart_.
crypto_message crypto_message::open_to_verify(std::span<std::uint8_t const> signed_data) {
    auto const whole = [signed_data] { return open(signed_data, 0, cmsg_signed); };
    std::optional<asn1::signed_data_apart> apart;
    try {
        apart = asn1::split_certificates(signed_data);
    } catch (asn1::decoding_error const&) {
        return whole(); // fails as the whole message fails
    }
    if (!apart) {
        return whole();
    }
    std::vector<certificate> carried;
    try {
        for (auto const der : apart->certificates) {
            carried.push_back(certificate::from_der(der));
        }
    } catch (winapi_error const&) {
        return whole();
    }
    auto holder = decode(
        asn1::encode_content_info(asn1::id_signed_data, apart->without_certificates.span()).span());
    return crypto_message{std::move(holder), octet_buffer{signed_data}, true, std::move(carried)};
}

// message_ lacks the certificates that were taken out, so encoding it again or adding to it would
// drop them. Both are refused with invalid_parameter.
void crypto_message::require_whole(std::wstring const& failure) const {
    if (carried_apart_) {
        throw winapi_error{failure, error_code::invalid_parameter};
    }
}

// An index past the last SignerInfo, or a message with no signer list, raises signer-not-found
// with the caller's text. The returned pointer belongs to message_.
CMS_SignerInfo* crypto_message::signer(std::uint32_t index, std::wstring const& failure) const {
    STACK_OF(CMS_SignerInfo)* const signers = CMS_get0_SignerInfos(message_.get());
    if (signers == nullptr || index >= static_cast<std::uint32_t>(sk_CMS_SignerInfo_num(signers))) {
        throw winapi_error{failure, error_code::crypt_e_signer_not_found};
    }
    return sk_CMS_SignerInfo_value(signers, static_cast<int>(index));
}

void crypto_message::verify_signer(std::vector<cert_store> const& stores, bool trusted_only) const {
    // Forget the signer certificates an earlier try found, so that each try looks for them
    // only where it may.
    STACK_OF(CMS_SignerInfo)* const signers = CMS_get0_SignerInfos(message_.get());
    for (int i = 0; signers != nullptr && i < sk_CMS_SignerInfo_num(signers); ++i) {
        CMS_SignerInfo_set1_signer_cert(sk_CMS_SignerInfo_value(signers, i), nullptr);
    }
    // For example, stores TRUST then CA give TRUST's certificates followed by CA's. Unless
    // trusted_only is set, the certificates taken apart come after them.
    auto const candidates = certificate_stack(stores);
    // OpenSSL looks through the candidates before the message's own certificates: those
    // taken apart come after the stores' in the same order.
    if (carried_apart_ && !trusted_only) {
        append(candidates.get(), *carried_apart_);
    }
    // CMS_NO_SIGNER_CERT_VERIFY skips checking the signer's chain, CMS_BINARY keeps content bytes
    // unconverted, and CMS_NOINTERN limits the signer search to the candidates.
    unsigned int const flags =
        CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY | (trusted_only ? CMS_NOINTERN : 0u);
    if (CMS_verify(message_.get(), candidates.get(), nullptr, nullptr, nullptr, flags) != 1) {
        // Only the return value decides failure; the reason is then read from the OpenSSL error
        // queue.
        detail::raise_openssl_error(error_verifying, verification_failure_code());
    }
}

certificate crypto_message::signer_certificate(std::vector<cert_store> const& also_in) const {
    CMS_SignerInfo* const first = signer(0, localisation::translate(error_verifying));
    // CMS_SignerInfo_cert_cmp compares a candidate with the first SignerInfo's signer identifier.
    // The message's certificates are searched first, then also_in in order, and the first match
    // wins.
    auto const is_signer = [first](certificate const& candidate) {
        return CMS_SignerInfo_cert_cmp(first, const_cast<X509*>(candidate.x509())) == 0;
    };
    for (auto const& cert : message_certificates().certificates()) {
        if (is_signer(cert)) {
            return cert;
        }
    }
    for (auto const& store : also_in) {
        for (auto const& cert : store.certificates()) {
            if (is_signer(cert)) {
                return cert;
            }
        }
    }
    throw winapi_error{localisation::translate(error_verifying),
                       error_code::crypt_e_signer_not_found};
}

cert_store crypto_message::message_certificates() const {
    // With carried_apart_, those certificates stand in for the message's own, which message_ no
    // longer holds.
    if (carried_apart_) {
        return cert_store::in_memory(L"Message", *carried_apart_);
    }
    std::vector<certificate> certificates;
    // CMS_get1_certs gives a new stack that `carried` frees, and each certificate is shared from
    // it. A null stack, meaning no certificates, gives an empty store.
    detail::x509_stack_ptr const carried{CMS_get1_certs(message_.get())};
    for (int i = 0; carried && i < sk_X509_num(carried.get()); ++i) {
        certificates.emplace_back(detail::share(sk_X509_value(carried.get(), i)));
    }
    return cert_store::in_memory(L"Message", std::move(certificates));
}

octet_buffer crypto_message::parameter(std::uint32_t type, std::uint32_t index) const {
    switch (type) {
    case cmsg_encrypted_digest: {
        // Copies the signature octets exactly as the chosen SignerInfo stores them.
        ASN1_OCTET_STRING const* const value =
            CMS_SignerInfo_get0_signature(signer(index, localisation::translate(error_parameter)));
        return octet_buffer{std::span<std::uint8_t const>{
            ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value))}};
    }
    case cmsg_encoded_message: {
        require_whole(localisation::translate(error_parameter));
        auto const whole = encode(message_.get(), error_parameter);
        // A message opened bare loses the ContentInfo wrapper that open added, so the caller gets
        // back the form it gave.
        return bare_ ? unwrap_signed_data(whole) : whole;
    }
    // Any other parameter type is refused with invalid_parameter.
    default:
        throw winapi_error{localisation::translate(error_parameter), error_code::invalid_parameter};
    }
}

void crypto_message::add_unauthenticated_attribute(std::uint32_t signer_index,
                                                   std::span<std::uint8_t const> attribute) {
    require_whole(localisation::translate(error_adding_attribute));
    CMS_SignerInfo* const target =
        signer(signer_index, localisation::translate(error_adding_attribute));
    unsigned char const* cursor = attribute.data();
    // The attribute must be one complete DER Attribute with no trailing bytes. Because
    // CMS_unsigned_add1_attr adds its own copy, `decoded` is freed at scope end.
    detail::x509_attribute_ptr const decoded{
        d2i_X509_ATTRIBUTE(nullptr, &cursor, static_cast<long>(attribute.size()))};
    if (!decoded || cursor != attribute.data() + attribute.size()) {
        detail::raise_openssl_error(error_adding_attribute, error_code::crypt_e_asn1_error);
    }
    detail::check_openssl(CMS_unsigned_add1_attr(target, decoded.get()), error_adding_attribute);
}

// The system stores are opened by name in this fixed order, which becomes the order of signer
// lookup and of verification candidates.
std::vector<cert_store> signer_lookup_stores() {
    std::vector<cert_store> stores;
    for (auto const* name : {L"TRUST", L"CA", L"ROOT", L"MY"}) {
        stores.push_back(cert_store::open_system(name));
    }
    return stores;
}

std::string algorithm_oid(hash const& h) {
    switch (h.algorithm()) {
    case hash_algorithm::md5:
        return "1.2.840.113549.2.5";
    case hash_algorithm::sha1:
        return "1.3.14.3.2.26";
    case hash_algorithm::sha256:
        return "2.16.840.1.101.3.4.2.1";
    }
    // An algorithm value outside the three cases leaves the switch and raises nte_bad_algid.
    throw winapi_error{localisation::translate(error_algorithm_info), error_code::nte_bad_algid};
}

} // namespace talvora::pki
