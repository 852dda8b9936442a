/*
 * Reads certificate names from X.509 fields as wide strings, converting each ASN.1 string through
 * UTF-8. Helpers fetch the first subject attribute of a type, the first alternative name of a type
 * and the decoded alternative-name extension, and the public functions combine them in a fixed
 * order of preference. Missing or unreadable values give empty text, never an error.
 */
#include "talvora/pki/certificate_names.hpp"

#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_x509v3_handles.hpp"
#include "talvora/text/utf.hpp"

namespace talvora::pki::names {
namespace {

constexpr char const* upn_oid = "1.3.6.1.4.1.311.20.2.3";

// ASN1_STRING_to_UTF8 allocates a UTF-8 copy of any string type and returns a negative length on
// failure; owned frees that copy once the wide text is made.
std::wstring text_of(ASN1_STRING const* value) {
    if (value == nullptr) {
        return {};
    }
    unsigned char* utf8 = nullptr;
    int const length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return {};
    }
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(utf8)};
    return text::utf8_to_wide_lenient({owned.get(), static_cast<std::size_t>(length)});
}

std::wstring attribute(X509_NAME const* name, int nid) {
    int const index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return {};
    }
    return text_of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

std::wstring alternative(GENERAL_NAMES const* names, int type) {
    for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
        GENERAL_NAME const* const entry = sk_GENERAL_NAME_value(names, i);
        if (entry->type == type) {
            // Email and DNS alternative names are IA5 strings, hence the d.ia5 member.
            return text_of(entry->d.ia5);
        }
    }
    return {};
}

detail::general_names_ptr subject_alternative_names(X509 const& x509) {
    // Null when the extension is absent; the callers then see an empty list.
    return detail::general_names_ptr{static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(&x509, NID_subject_alt_name, nullptr, nullptr))};
}

} // namespace

std::wstring display_name(X509_NAME const* name, GENERAL_NAMES const* alternative_names) {
    for (int const nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                          NID_pkcs9_emailAddress}) {
        if (auto text = attribute(name, nid); !text.empty()) {
            return text;
        }
    }
    for (int const type : {GEN_EMAIL, GEN_DNS}) {
        if (auto text = alternative(alternative_names, type); !text.empty()) {
            return text;
        }
    }
    // Last resort: a subject of only "C=SK" with no alternative names yields "SK".
    if (X509_NAME_entry_count(name) > 0) {
        return text_of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
    }
    return {};
}

std::wstring email_name(X509 const& x509) {
    auto const names = subject_alternative_names(x509);
    if (auto text = alternative(names.get(), GEN_EMAIL); !text.empty()) {
        return text;
    }
    return attribute(X509_get_subject_name(&x509), NID_pkcs9_emailAddress);
}

std::wstring upn_name(X509 const& x509) {
    auto const names = subject_alternative_names(x509);
    // With 1, OBJ_txt2obj accepts only the dotted numeric form; if it fails, the loop below never
    // runs and the result is empty.
    detail::asn1_object_ptr const upn{OBJ_txt2obj(upn_oid, 1)};
    for (int i = 0; names && upn && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        GENERAL_NAME const* const entry = sk_GENERAL_NAME_value(names.get(), i);
        if (entry->type == GEN_OTHERNAME && OBJ_cmp(entry->d.otherName->type_id, upn.get()) == 0 &&
            entry->d.otherName->value->type == V_ASN1_UTF8STRING) {
            return text_of(entry->d.otherName->value->value.utf8string);
        }
    }
    return {};
}

std::wstring rdn_text(X509_NAME const* name) {
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    if (!out) {
        return {};
    }
    // Comma-and-space separators, short field names and RFC 2253 escaping, minus the escaping of
    // bytes above 127, so non-ASCII text stays UTF-8; without reversal the entries print in
    // encoded order.
    unsigned long const flags =
        XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    if (X509_NAME_print_ex(out.get(), name, 0, flags) < 0) {
        return {};
    }
    char* text = nullptr;
    // The memory BIO's data is not null-terminated, so its length goes with the pointer.
    long const length = BIO_get_mem_data(out.get(), &text);
    return text::utf8_to_wide_lenient({text, static_cast<std::size_t>(length)});
}

} // namespace talvora::pki::names
