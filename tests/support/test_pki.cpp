/*
 * Builds test certificates, CRLs, PKCS#12 bundles and signing contexts directly through OpenSSL.
 * Keys come from a cache keyed by size and slot, so certificates that share a slot share a key.
 * make_certificate assembles the subject, the issuer name and the extensions from a
 * certificate_spec, then signs with the issuer's key, or with its own key when no issuer is given.
 * hierarchy() builds one root, intermediate and three leaves on first use and hands every later
 * caller the same objects. The encoders write into a memory BIO and return its bytes.
 */
#include "support/test_pki.hpp"

#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_pkcs_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/detail/openssl_x509v3_handles.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace talvora::testing {
namespace {

using detail::asn1_enumerated_ptr;
using detail::asn1_integer_ptr;
using detail::asn1_time_ptr;

void require(bool ok, char const* what) {
    if (!ok) {
        throw std::runtime_error{std::string{"test PKI: "} + what};
    }
}

// Atomic so that certificates made on different threads still receive distinct serials; starting
// at 1000 keeps them apart from small explicit serials in specs.
std::atomic<long> next_serial{1000};

void add_name(X509_NAME* name, char const* field, std::string const& value) {
    // An empty value leaves the attribute out of the name entirely.
    if (!value.empty()) {
        require(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                           reinterpret_cast<unsigned char const*>(value.c_str()),
                                           -1, -1, 0) == 1,
                field);
    }
}

void add_extension(X509* x509, X509* issuer, int nid, std::string const& value) {
    X509V3_CTX context;
    // The issuer certificate is handed to the context so that extensions which derive values from
    // the issuer or subject have both; for a self-signed certificate both are the same object.
    X509V3_set_ctx(&context, issuer, x509, nullptr, nullptr, 0);
    detail::x509_extension_ptr const extension{
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str())};
    require(extension != nullptr, "extension");
    X509_add_ext(x509, extension.get(), -1);
}

void add_alternative_names(X509* x509, certificate_spec const& spec) {
    // Without an e-mail or UPN no subjectAltName extension is added here; server names are added
    // separately by the caller.
    if (spec.san_email.empty() && spec.upn.empty()) {
        return;
    }
    detail::general_names_ptr names{sk_GENERAL_NAME_new_null()};
    if (!spec.san_email.empty()) {
        GENERAL_NAME* const email = GENERAL_NAME_new();
        ASN1_IA5STRING* const text = ASN1_IA5STRING_new();
        ASN1_STRING_set(text, spec.san_email.data(), static_cast<int>(spec.san_email.size()));
        // set0 hands ownership of `text` to the general name, and the push hands the name to the
        // stack, which the handle frees with its contents.
        GENERAL_NAME_set0_value(email, GEN_EMAIL, text);
        sk_GENERAL_NAME_push(names.get(), email);
    }
    if (!spec.upn.empty()) {
        ASN1_TYPE* const value = ASN1_TYPE_new();
        ASN1_UTF8STRING* const text = ASN1_UTF8STRING_new();
        ASN1_STRING_set(text, spec.upn.data(), static_cast<int>(spec.upn.size()));
        ASN1_TYPE_set(value, V_ASN1_UTF8STRING, text);
        GENERAL_NAME* const other = GENERAL_NAME_new();
        // The final 1 makes OBJ_txt2obj accept only the dotted numeric form.
        GENERAL_NAME_set0_othername(other, OBJ_txt2obj("1.3.6.1.4.1.311.20.2.3", 1), value);
        sk_GENERAL_NAME_push(names.get(), other);
    }
    // add1 encodes its own copy of the names, so the stack can still be freed by its handle when
    // this function returns.
    require(X509_add1_ext_i2d(x509, NID_subject_alt_name, names.get(), 0, 0) == 1, "alt names");
}

asn1_time_ptr asn1_time(clock_time when) {
    return asn1_time_ptr{
        ASN1_TIME_set(nullptr, static_cast<time_t>(when.time_since_epoch().count()))};
}

std::string join(std::vector<std::string> const& parts) {
    std::string text;
    for (auto const& part : parts) {
        text += (text.empty() ? "" : ",") + part;
    }
    return text;
}

octet_buffer bio_contents(BIO* bio) {
    char* data = nullptr;
    // `data` points into the BIO's own buffer and stays valid only while the BIO does.
    long const length = BIO_get_mem_data(bio, &data);
    return octet_buffer{std::string_view{data, static_cast<std::size_t>(length)}};
}

} // namespace

// The function-local mutex and map are shared by every caller; operator[] inserts an empty pointer
// on the first request for a (bits, slot) pair, which the block below fills. Distinct slots give
// distinct keys of the same size.
key_ptr rsa_key(int bits, int slot) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, key_ptr> keys;
    std::scoped_lock lock{mutex};
    auto& key = keys[{bits, slot}];
    if (!key) {
        key = detail::evp_pkey_ptr{EVP_RSA_gen(static_cast<unsigned int>(bits))};
        require(key != nullptr, "key generation");
    }
    return key;
}

clock_time now() {
    // Truncated to whole seconds so the value fits clock_time and the second precision of X.509
    // times.
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

issued make_certificate(certificate_spec const& spec, issued const* issuer) {
    key_ptr const key = rsa_key(spec.bits, spec.key_slot);
    detail::x509_ptr x509{X509_new()};
    // Version numbers are zero-based, so 2 makes a version 3 certificate, which extensions
    // require.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()),
                     spec.serial != 0 ? spec.serial : next_serial++);
    // The set1 calls take their own copy, so the temporary time is freed at the end of the
    // statement.
    X509_set1_notBefore(x509.get(), asn1_time(spec.not_before).get());
    X509_set1_notAfter(x509.get(), asn1_time(spec.not_after).get());
    X509_set_pubkey(x509.get(), key.get());

    X509_NAME* const subject = X509_get_subject_name(x509.get());
    add_name(subject, "C", "SK");
    add_name(subject, "O", spec.organization);
    for (auto const& unit : spec.organizational_units) {
        add_name(subject, "OU", unit);
    }
    add_name(subject, "CN", spec.common_name);
    add_name(subject, "emailAddress", spec.email_attribute);
    // For a self-signed certificate the issuer name copies the certificate's own subject, so the
    // subject must be complete before this line.
    X509* const signer = issuer != nullptr ? issuer->x509() : x509.get();
    X509_set_issuer_name(x509.get(), X509_get_subject_name(signer));

    // Authorities get critical basic constraints and certificate and CRL signing usage; every
    // other certificate gets critical digital signature and non-repudiation usage.
    if (spec.authority) {
        add_extension(x509.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x509.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(x509.get(), signer, NID_key_usage,
                      "critical,digitalSignature,nonRepudiation");
    }
    if (spec.subject_key_identifier) {
        add_extension(x509.get(), signer, NID_subject_key_identifier, "hash");
    }
    if (!spec.extended_usages.empty()) {
        // Extended usages are always marked critical, e.g. {"1.3.6.1.5.5.7.3.8"} becomes
        // "critical,1.3.6.1.5.5.7.3.8".
        add_extension(x509.get(), signer, NID_ext_key_usage,
                      "critical," + join(spec.extended_usages));
    }
    add_alternative_names(x509.get(), spec);
    if (!spec.server_names.empty()) {
        add_extension(x509.get(), signer, NID_subject_alt_name, join(spec.server_names));
    }

    // Self-signed certificates sign with their own key; issued ones with the issuer's key, so the
    // issuer must carry its private key.
    EVP_PKEY* const signing_key = issuer != nullptr ? issuer->key.get() : key.get();
    require(X509_sign(x509.get(), signing_key, EVP_sha256()) > 0, "signing");
    pki::certificate_holder holder{std::move(x509)};
    return issued{pki::certificate{std::move(holder)}, key};
}

test_hierarchy const& hierarchy() {
    // A function-local static is initialised once, even with concurrent callers, so every test
    // shares these certificates and their serials. Each certificate takes its own key slot, 1 to
    // 5, so no two of them share a key.
    static test_hierarchy const pki = [] {
        auto root = make_certificate({.common_name = "Talvora Test Root",
                                      .organization = "Talvora Tests",
                                      .authority = true,
                                      .key_slot = 1});
        auto intermediate = make_certificate({.common_name = "Talvora Test Signing CA",
                                              .organization = "Talvora Tests",
                                              .authority = true,
                                              .key_slot = 2},
                                             &root);
        auto signer = make_certificate({.common_name = "Alice Signer",
                                        .organization = "Talvora Tests",
                                        .email_attribute = "alice@example.org",
                                        .san_email = "alice.signer@example.org",
                                        .key_slot = 3},
                                       &intermediate);
        auto signer_no_email = make_certificate(
            {.common_name = "Bob NoMail", .organization = "Talvora Tests", .key_slot = 4},
            &intermediate);
        auto tsa = make_certificate({.common_name = "Talvora Test TSA",
                                     .organization = "Talvora Tests",
                                     .extended_usages = {"1.3.6.1.5.5.7.3.8"},
                                     .key_slot = 5},
                                    &intermediate);
        return test_hierarchy{root, intermediate, signer, signer_no_email, tsa};
    }();
    return pki;
}

octet_buffer make_crl(issued const& issuer, std::vector<revoked_entry> const& revoked,
                      clock_time this_update, clock_time next_update) {
    detail::x509_crl_ptr crl{X509_CRL_new()};
    // CRL version numbers are zero-based too, so 1 makes a version 2 list, which entry extensions
    // such as the reason code need.
    X509_CRL_set_version(crl.get(), 1);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer.x509()));
    X509_CRL_set1_lastUpdate(crl.get(), asn1_time(this_update).get());
    X509_CRL_set1_nextUpdate(crl.get(), asn1_time(next_update).get());
    for (auto const& entry : revoked) {
        detail::x509_revoked_ptr item{X509_REVOKED_new()};
        asn1_integer_ptr const serial{ASN1_INTEGER_new()};
        ASN1_INTEGER_set(serial.get(), entry.serial);
        X509_REVOKED_set_serialNumber(item.get(), serial.get());
        X509_REVOKED_set_revocationDate(item.get(), asn1_time(entry.revoked_at).get());
        // A negative reason, as the header defines -1, leaves the reason extension out.
        if (entry.reason >= 0) {
            asn1_enumerated_ptr const reason{ASN1_ENUMERATED_new()};
            ASN1_ENUMERATED_set(reason.get(), entry.reason);
            X509_REVOKED_add1_ext_i2d(item.get(), NID_crl_reason, reason.get(), 0, 0);
        }
        // add0 takes ownership of the entry, so the handle releases it, and only after the serial
        // and extension are in place.
        require(X509_CRL_add0_revoked(crl.get(), item.release()) == 1, "revoked entry");
    }
    // Entries are sorted by serial before signing, so the signature covers the sorted order
    // callers see.
    X509_CRL_sort(crl.get());
    require(X509_CRL_sign(crl.get(), issuer.key.get(), EVP_sha256()) > 0, "CRL signing");
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    // DER encoding, not PEM.
    require(i2d_X509_CRL_bio(out.get(), crl.get()) == 1, "CRL encoding");
    return bio_contents(out.get());
}

octet_buffer make_pkcs12(issued const& owner, std::vector<issued const*> const& chain,
                         std::string const& password, std::string const& friendly_name) {
    detail::x509_stack_ptr authorities{sk_X509_new_null()};
    for (auto const* member : chain) {
        // The stack takes each chain certificate through new_reference, and the loop fails with
        // "chain" if a push fails.
        require(detail::push(authorities.get(), detail::new_reference(member->x509())), "chain");
    }
    detail::pkcs12_ptr const bundle{
        PKCS12_create(password.c_str(), friendly_name.empty() ? nullptr : friendly_name.c_str(),
                      owner.key.get(), owner.x509(), authorities.get(), 0, 0, 0, 0, 0)};
    require(bundle != nullptr, "PKCS#12");
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    require(i2d_PKCS12_bio(out.get(), bundle.get()) == 1, "PKCS#12 encoding");
    return bio_contents(out.get());
}

pki::csp signing_context(issued const& owner) {
    // The provider carries the software provider name, an empty second field and the owner's key
    // through detail::share, so signing uses the key held in `owner`.
    return pki::csp{std::make_shared<pki::provider const>(pki::provider{
        std::wstring{pki::software_provider_name}, {}, detail::share(owner.key.get())})};
}

std::string to_pem(pki::certificate const& cert) {
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    require(PEM_write_bio_X509(out.get(), const_cast<X509*>(cert.x509())) == 1, "PEM");
    // PEM text with BEGIN/END CERTIFICATE markers, copied out of the BIO before it is freed.
    return std::string{bio_contents(out.get()).as_chars()};
}

std::string public_key_pem(EVP_PKEY* key) {
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    require(PEM_write_bio_PUBKEY(out.get(), key) == 1, "PEM");
    return std::string{bio_contents(out.get()).as_chars()};
}

} // namespace talvora::testing
