/*
 * Turns a certificate into label and value pairs for the viewer's general, fields and chain views,
 * reading the values from its OpenSSL X509 object. Labels are translated messages. Most values
 * come from helpers that let OpenSSL print into a memory BIO and convert the UTF-8 result to a
 * wide string. Where OpenSSL prints or yields nothing, the value is empty text. Dates use the
 * local date formatting, and the chain view asks the trust code to build the chain at a given
 * time.
 */
#include "talvora/gui/certificate_details.hpp"

#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/certificate_trust.hpp"
#include "talvora/pki/timestamp.hpp"
#include "talvora/text/utf.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/x509v3.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message subject_label{localisation::uncatalogued, L"Subject"};
constexpr localisation::catalogue_message issuer_label{localisation::uncatalogued, L"Issuer"};
constexpr localisation::catalogue_message valid_from_label{localisation::uncatalogued,
                                                           L"Valid from"};
constexpr localisation::catalogue_message valid_to_label{localisation::uncatalogued, L"Valid to"};
constexpr localisation::catalogue_message serial_label{localisation::uncatalogued,
                                                       L"Serial number"};
constexpr localisation::catalogue_message sha1_label{localisation::uncatalogued,
                                                     L"SHA-1 thumbprint"};
constexpr localisation::catalogue_message sha256_label{localisation::uncatalogued,
                                                       L"SHA-256 thumbprint"};
constexpr localisation::catalogue_message key_usage_label{localisation::uncatalogued, L"Key usage"};
constexpr localisation::catalogue_message extended_usage_label{localisation::uncatalogued,
                                                               L"Enhanced key usage"};
constexpr localisation::catalogue_message version_label{localisation::uncatalogued, L"Version"};
constexpr localisation::catalogue_message signature_label{localisation::uncatalogued,
                                                          L"Signature algorithm"};
constexpr localisation::catalogue_message public_key_label{localisation::uncatalogued,
                                                           L"Public key"};
constexpr localisation::catalogue_message critical_suffix{localisation::uncatalogued,
                                                          L" (critical)"};

// The OpenSSL getters used below take a non-const X509, so the certificate's const object is cast
// for them.
X509* x509_of(pki::certificate const& cert) {
    return const_cast<X509*>(cert.x509());
}

// What OpenSSL prints into a memory BIO; empty when it prints nothing.
template <typename Print>
std::wstring printed(Print print) {
    detail::bio_ptr const bio{BIO_new(BIO_s_mem())};
    // A failed allocation, or a print call returning zero or less, yields empty text rather than
    // partial output.
    if (!bio || print(bio.get()) <= 0)
        return {};
    char* data = nullptr;
    // The memory BIO's data has no terminator, so the returned length bounds the string handed to
    // the conversion.
    auto const size = BIO_get_mem_data(bio.get(), &data);
    return text::utf8_to_wide_lenient({data, static_cast<std::size_t>(size)});
}

std::wstring name_text(X509_NAME const* name) {
    return printed([name](BIO* bio) {
        // XN_FLAG_ONELINE prints the whole name on one line. Clearing ASN1_STRFLGS_ESC_MSB stops
        // bytes above 0x7F from being escaped, so non-ASCII UTF-8 names reach the wide conversion
        // intact.
        return X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    });
}

// In the user's locale and time zone, as the certificate list shows it.
std::wstring date_and_time_of(pki::time_point when) {
    return pki::format_date_time_local(pki::make_timestamp_time(when));
}

std::wstring serial_text(X509* x509) {
    // i2a_ASN1_INTEGER writes the serial number as hexadecimal digits.
    return printed(
        [x509](BIO* bio) { return i2a_ASN1_INTEGER(bio, X509_get0_serialNumber(x509)); });
}

std::wstring digest_text(X509* x509, EVP_MD const* type) {
    // The buffer holds any digest size. X509_digest reports the actual length: 20 bytes for SHA-1,
    // giving 40 hex digits, and 32 bytes for SHA-256, giving 64.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(x509, type, digest.data(), &size) != 1)
        return {};
    constexpr std::wstring_view digits = L"0123456789ABCDEF";
    std::wstring hex;
    for (unsigned int index = 0; index < size; ++index) {
        // The high nibble comes first, in upper case with no separators, so the byte 0x3A becomes
        // "3A".
        hex += digits[digest[index] >> 4];
        hex += digits[digest[index] & 0x0F];
    }
    return hex;
}

std::wstring key_usage_text(X509* x509) {
    static constexpr std::array<std::pair<std::uint32_t, wchar_t const*>, 9> names{{
        {KU_DIGITAL_SIGNATURE, L"Digital Signature"},
        {KU_NON_REPUDIATION, L"Non-Repudiation"},
        {KU_KEY_ENCIPHERMENT, L"Key Encipherment"},
        {KU_DATA_ENCIPHERMENT, L"Data Encipherment"},
        {KU_KEY_AGREEMENT, L"Key Agreement"},
        {KU_KEY_CERT_SIGN, L"Certificate Signing"},
        {KU_CRL_SIGN, L"CRL Signing"},
        {KU_ENCIPHER_ONLY, L"Encipher Only"},
        {KU_DECIPHER_ONLY, L"Decipher Only"},
    }};
    // X509_get_key_usage returns UINT32_MAX when the certificate has no key usage extension. That
    // case is tested for each name below, so it gives empty text rather than every name.
    std::uint32_t const usage = X509_get_key_usage(x509);
    std::wstring text;
    for (auto const& [bit, name] : names)
        if (usage != UINT32_MAX && (usage & bit) != 0)
            text += (text.empty() ? L"" : L", ") + std::wstring{name};
    return text;
}

std::wstring extended_usage_text(pki::certificate const& cert) {
    std::wstring text;
    for (auto const& oid : cert.enhanced_key_usage()) {
        auto const nid = OBJ_txt2nid(oid.c_str());
        // An OID OpenSSL knows becomes its long name with the dotted OID in brackets. An unknown
        // OID is shown as the dotted text alone.
        auto const name = nid == NID_undef ? oid : std::string{OBJ_nid2ln(nid)} + " (" + oid + ")";
        text += (text.empty() ? L"" : L", ") + text::utf8_to_wide_lenient(name);
    }
    return text;
}

std::wstring public_key_text(X509* x509) {
    // A key OpenSSL cannot decode gives empty text. Otherwise the result reads like "RSA (2048
    // bits)".
    EVP_PKEY const* const key = X509_get0_pubkey(x509);
    if (key == nullptr)
        return {};
    return text::utf8_to_wide_lenient(EVP_PKEY_get0_type_name(key)) + L" (" +
           std::to_wstring(EVP_PKEY_get_bits(key)) + L" bits)";
}

std::wstring signature_algorithm_text(X509* x509) {
    int const nid = X509_get_signature_nid(x509);
    // An unknown signature algorithm gives empty text rather than a null pointer to convert.
    return text::utf8_to_wide_lenient(nid == NID_undef ? "" : OBJ_nid2ln(nid));
}

certificate_fact extension_fact(X509_EXTENSION* extension) {
    ASN1_OBJECT const* const object = X509_EXTENSION_get_object(extension);
    // The label is the extension's name as OpenSSL knows it, otherwise its dotted OID. A critical
    // extension also gets the translated suffix.
    auto label = printed([object](BIO* bio) { return i2a_ASN1_OBJECT(bio, object); });
    if (X509_EXTENSION_get_critical(extension) != 0)
        label += localisation::translate(critical_suffix);
    auto value = printed([extension](BIO* bio) {
        // When OpenSSL has no printer for the extension, the raw contents are printed instead, so
        // an unknown extension still shows a value.
        return X509V3_EXT_print(bio, extension, 0, 0) == 1
                   ? 1
                   : ASN1_STRING_print(bio, X509_EXTENSION_get_data(extension));
    });
    return {std::move(label), std::move(value)};
}

} // namespace

std::vector<certificate_fact> general_facts(pki::certificate const& cert) {
    X509* const x509 = x509_of(cert);
    // These rows appear in the general view in this order.
    return {
        {localisation::translate(subject_label), name_text(X509_get_subject_name(x509))},
        {localisation::translate(issuer_label), name_text(X509_get_issuer_name(x509))},
        {localisation::translate(valid_from_label), date_and_time_of(cert.not_before())},
        {localisation::translate(valid_to_label), date_and_time_of(cert.not_after())},
        {localisation::translate(serial_label), serial_text(x509)},
        {localisation::translate(sha1_label), digest_text(x509, EVP_sha1())},
        {localisation::translate(sha256_label), digest_text(x509, EVP_sha256())},
        {localisation::translate(key_usage_label), key_usage_text(x509)},
        {localisation::translate(extended_usage_label), extended_usage_text(cert)},
    };
}

std::vector<certificate_fact> certificate_fields(pki::certificate const& cert) {
    X509* const x509 = x509_of(cert);
    std::vector<certificate_fact> fields{
        {localisation::translate(version_label), std::to_wstring(X509_get_version(x509) + 1)},
        {localisation::translate(serial_label), serial_text(x509)},
        {localisation::translate(signature_label), signature_algorithm_text(x509)},
        {localisation::translate(issuer_label), name_text(X509_get_issuer_name(x509))},
        {localisation::translate(valid_from_label), date_and_time_of(cert.not_before())},
        {localisation::translate(valid_to_label), date_and_time_of(cert.not_after())},
        {localisation::translate(subject_label), name_text(X509_get_subject_name(x509))},
        {localisation::translate(public_key_label), public_key_text(x509)},
    };
    // Extensions follow the fixed fields, in the order they appear in the certificate.
    for (int index = 0; index < X509_get_ext_count(x509); ++index)
        fields.push_back(extension_fact(X509_get_ext(x509, index)));
    return fields;
}

std::vector<certificate_fact> chain_facts(pki::certificate const& cert, pki::time_point when) {
    auto const chain = pki::chain_at(cert, when);
    std::vector<certificate_fact> facts;
    for (auto const& element : chain.elements)
        facts.push_back(
            {element.name(pki::name_kind::display), pki::status_text(element.status_at(when))});
    // A chain error is appended to the last row, where the chain stopped. With no elements there
    // is no row to carry it, so it is not shown.
    if (chain.error != X509_V_OK && !facts.empty())
        facts.back().value +=
            L"; " + text::utf8_to_wide_lenient(X509_verify_cert_error_string(chain.error));
    return facts;
}

} // namespace talvora::gui
