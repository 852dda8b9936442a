/*
 * Wraps an OpenSSL X509 held in shared ownership and answers questions about it: names cut to 254
 * characters, the thumbprint and key identifier as uppercase hex, extended key usages parsed once,
 * the validity period and the revocation status. context() decides where the key comes from: a
 * software key from private_keys (already unlocked, or unlocked after asking for the passphrase),
 * then a token's key, and otherwise the public key. Two process-wide caches of 64 entries each,
 * each guarded by a mutex, spare parsing the same DER again and rebuilding the key a signer's
 * signatures are verified with.
 */
#include "talvora/pki/certificate.hpp"

#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/detail/openssl_x509v3_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/certificate_names.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/revocation.hpp"
#include "talvora/pki/tokens/token_certificates.hpp"
#include "talvora/pki/tokens/token_key.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_getting_name{{.sorvane = 65},
                                                             L"Error getting certificate info"};
constexpr localisation::catalogue_message error_getting_property{{.sorvane = 66},
                                                                 L"Error getting certificate info"};
constexpr localisation::catalogue_message error_creating_context{
    {.sorvane = 67}, L"Error creating certificate context"};
constexpr localisation::catalogue_message error_acquiring_context{
    {.sorvane = 53}, L"Error acquiring cryptography service provider context"};
constexpr std::size_t max_name_length = 254;

// Indexed by the status value plus one, so the first text belongs to status -1.
constexpr std::array<localisation::catalogue_message, 13> status_texts{{
    {{.sorvane = 312}, L"Certificate not valid yet"},
    {{.sorvane = 313}, L"Certificate valid at this time"},
    {{.sorvane = 314}, L"Certificate not valid anymore"},
    {{.sorvane = 315}, L"Validity could not be determined"},
    {{.sorvane = 316}, L"Validity undetermined (not in revocation server's database)"},
    {{.sorvane = 317}, L"Validity undetermined (unable to access revocation server)"},
    {{.sorvane = 318}, L"Certificate revoked (no reason given)"},
    {{.sorvane = 319}, L"Certificate revoked (the key has been compromised)"},
    {{.sorvane = 320}, L"Certificate revoked (the CA has been compromised)"},
    {{.sorvane = 321}, L"Certificate revoked (certified information has been changed)"},
    {{.sorvane = 322}, L"Certificate revoked (certificate has been superseded)"},
    {{.sorvane = 323}, L"Certificate revoked (certified purpose ceased to be needed)"},
    {{.sorvane = 324}, L"Certificate revoked (certificate has been placed on hold)"},
}};

// A missing or unparseable time gives a default time_point rather than an error.
time_point to_time_point(ASN1_TIME const* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    // timegm reads the parts as UTC, the time zone of certificate times, and not as local time.
    return time_point{std::chrono::seconds{timegm(&parts)}};
}

// Cuts to 254 wchar_t units; shorter text is returned as it is.
std::wstring cut(std::wstring text) {
    if (text.size() > max_name_length) {
        text.resize(max_name_length);
    }
    return text;
}

csp public_key_context(X509 const& x509) {
    key_holder key = detail::share(X509_get0_pubkey(&x509));
    // A certificate whose public key OpenSSL cannot decode fails with nte_bad_key.
    if (!key) {
        detail::raise_openssl_error(error_acquiring_context, error_code::nte_bad_key);
    }
    // The software provider with no private key; the public key goes into the context itself.
    return csp{
        std::make_shared<provider const>(provider{std::wstring{software_provider_name}, {}, {}}),
        std::move(key)};
}

// The software provider holding the unlocked private key.
csp private_key_context(std::shared_ptr<EVP_PKEY const> key) {
    return csp{std::make_shared<provider const>(
        provider{std::wstring{software_provider_name}, {}, std::move(key)})};
}

csp token_provider_context(tokens::token_certificate const& found,
                           std::shared_ptr<EVP_PKEY const> key) {
    return csp{std::make_shared<provider const>(
        provider{found.token_label, found.slot_description, std::move(key)})};
}

// The token's key; without it, unless `private_only`, the public key: the user declined the
// PIN, or the token went away.
csp token_key_context(tokens::token_certificate const& found, bool silent, bool private_only) {
    try {
        return token_provider_context(found,
                                      tokens::bind_key(found, silent, error_acquiring_context));
    } catch (winapi_error const& error) {
        bool const key_unreachable = error.code() == error_code::nte_silent_context ||
                                     error.code() == error_code::scard_e_no_smartcard ||
                                     error.code() == error_code::scard_w_removed_card;
        if (private_only || !key_unreachable) {
            throw;
        }
    }
    return public_key_context(*found.cert.x509());
}

// Certificates parsed lately, by their encoding: parsing is costly, and a batch meets the
// same signer and authority certificates in document after document.
class recently_parsed {
public:
    // The key is the whole encoding, so a hit means the same bytes; it returns the holder already
    // parsed, shared.
    certificate_holder find(std::span<std::uint8_t const> der) {
        std::scoped_lock lock{mutex_};
        auto const found = parsed_.find(key_of(der));
        return found == parsed_.end() ? nullptr : found->second;
    }
    void keep(std::span<std::uint8_t const> der, certificate_holder const& x509) {
        std::scoped_lock lock{mutex_};
        // At capacity the entry whose encoding sorts first is dropped, which need not be the
        // oldest.
        if (parsed_.size() >= capacity) {
            parsed_.erase(parsed_.begin());
        }
        parsed_.emplace(key_of(der), x509);
    }

private:
    static constexpr std::size_t capacity = 64;
    static std::string key_of(std::span<std::uint8_t const> der) {
        return {reinterpret_cast<char const*>(der.data()), der.size()};
    }
    std::mutex mutex_;
    std::map<std::string, certificate_holder> parsed_;
};

recently_parsed& parsed_certificates() {
    static recently_parsed instance;
    return instance;
}

// The keys signatures are verified with, made once per certificate: a key made afresh for
// each signature would also work out its modulus' tables afresh. Each entry keeps its
// certificate, so that the address it is found by stays that certificate's.
class verification_keys {
public:
    // The lookup holds the lock only briefly; the key is built outside it so other threads are not
    // kept waiting.
    std::shared_ptr<EVP_PKEY const> of(certificate const& cert) {
        {
            std::scoped_lock lock{mutex_};
            if (auto const found = keys_.find(cert.x509()); found != keys_.end()) {
                return found->second.second;
            }
        }
        // Exporting the public key and importing it again makes an EVP_PKEY of its own, apart from
        // the certificate's.
        auto key = import_public_key(export_public_key(public_key_context(*cert.x509())).span());
        std::scoped_lock lock{mutex_};
        // At capacity the entry with the lowest address is dropped, which need not be the oldest.
        if (keys_.size() >= capacity) {
            keys_.erase(keys_.begin());
        }
        // If another thread added this certificate meanwhile, emplace keeps that entry and this
        // call returns its own key.
        keys_.emplace(cert.x509(), std::pair{cert.holder(), key});
        return key;
    }

private:
    static constexpr std::size_t capacity = 64;
    std::mutex mutex_;
    std::map<X509 const*, std::pair<certificate_holder, std::shared_ptr<EVP_PKEY const>>> keys_;
};

verification_keys& recent_verification_keys() {
    static verification_keys instance;
    return instance;
}

} // namespace

std::wstring status_text(certificate_status status) {
    // For example, status -2 gives index -1, which as size_t is the largest value and so falls
    // back to undetermined, like any value past the table's end.
    auto const index = static_cast<std::size_t>(static_cast<int>(status) + 1);
    // A code the table does not know (stored results may hold any number) is undetermined.
    auto const known = index < status_texts.size()
                           ? index
                           : static_cast<std::size_t>(certificate_status::undetermined) + 1;
    return localisation::translate(status_texts.at(known));
}

certificate certificate::from_der(std::span<std::uint8_t const> der) {
    // The cache is checked before anything is parsed.
    if (auto known = parsed_certificates().find(der)) {
        return certificate{std::move(known)};
    }
    unsigned char const* cursor = der.data();
    X509* const x509 = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (x509 == nullptr) {
        detail::raise_openssl_error(error_creating_context, error_code::crypt_e_asn1_error);
    }
    certificate_holder holder{detail::x509_ptr{x509}};
    // Bytes left after the certificate make the input invalid, and such input is never cached.
    if (cursor != der.data() + der.size()) {
        throw winapi_error{localisation::translate(error_creating_context),
                           error_code::crypt_e_asn1_error};
    }
    // Only encodings read exactly to their end are kept.
    parsed_certificates().keep(der, holder);
    return certificate{std::move(holder)};
}

certificate::certificate(certificate_holder x509, std::wstring friendly_name)
    : x509_{std::move(x509)}, friendly_name_{std::move(friendly_name)} {}

octet_buffer certificate::encoded() const {
    unsigned char* der = nullptr;
    int const length = i2d_X509(x509_.get(), &der);
    // A length of zero or less means encoding failed.
    if (length <= 0) {
        detail::raise_openssl_error({{.sorvane = 54}, L"Error serializing certificate"},
                                    error_code::invalid_handle);
    }
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
    return octet_buffer{std::span<std::uint8_t const>{der, static_cast<std::size_t>(length)}};
}

std::wstring certificate::name(name_kind kind) const {
    X509 const& x509 = *x509_;
    switch (kind) {
    case name_kind::display: {
        // The alternative names are decoded on each call and freed when `names` goes out of scope.
        detail::general_names_ptr const names{static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(&x509, NID_subject_alt_name, nullptr, nullptr))};
        return cut(names::display_name(X509_get_subject_name(&x509), names.get()));
    }
    case name_kind::email:
        return cut(names::email_name(x509));
    case name_kind::issuer: {
        detail::general_names_ptr const names{static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(&x509, NID_issuer_alt_name, nullptr, nullptr))};
        return cut(names::display_name(X509_get_issuer_name(&x509), names.get()));
    }
    case name_kind::friendly:
        // With no friendly name, the display name is used.
        return friendly_name_.empty() ? name(name_kind::display) : cut(friendly_name_);
    case name_kind::upn:
        return cut(names::upn_name(x509));
    case name_kind::rdn:
        return cut(names::rdn_text(X509_get_subject_name(&x509)));
    }
    // Reached only with a kind the switch does not handle.
    throw winapi_error{localisation::translate(error_getting_name), error_code::invalid_parameter};
}

std::wstring certificate::property_hex(std::uint32_t property_id) const {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    switch (property_id) {
    case sha1_hash_prop_id:
        detail::check_openssl(X509_digest(x509_.get(), EVP_sha1(), digest.data(), &length),
                              error_getting_property);
        break;
    case key_identifier_prop_id:
        // Uses the subject key identifier extension when there is one, otherwise the SHA-1 of the
        // public key's bits.
        if (ASN1_OCTET_STRING const* id =
                X509_get0_subject_key_id(const_cast<X509*>(x509_.get()))) {
            return utils::utf8_to_wide(utils::to_hex_upper(
                {ASN1_STRING_get0_data(id), static_cast<std::size_t>(ASN1_STRING_length(id))}));
        }
        detail::check_openssl(X509_pubkey_digest(x509_.get(), EVP_sha1(), digest.data(), &length),
                              error_getting_property);
        break;
    default:
        // Any other property is not found.
        throw winapi_error{localisation::translate(error_getting_property),
                           error_code::crypt_e_not_found};
    }
    return utils::utf8_to_wide(utils::to_hex_upper({digest.data(), length}));
}

std::wstring certificate::thumbprint() const {
    // SHA-1 of the DER encoding, as 40 uppercase hex digits, worked out again on every call.
    return property_hex(sha1_hash_prop_id);
}

std::vector<std::string> const& certificate::enhanced_key_usage() const {
    // Parsed on the first call and kept in usages_, so later calls return the same vector.
    if (!usages_) {
        std::vector<std::string> oids;
        detail::extended_key_usage_ptr const usage{static_cast<EXTENDED_KEY_USAGE*>(
            X509_get_ext_d2i(x509_.get(), NID_ext_key_usage, nullptr, nullptr))};
        for (int i = 0; usage && i < sk_ASN1_OBJECT_num(usage.get()); ++i) {
            std::array<char, 128> text{};
            // The last argument 1 asks for dotted numeric form; an OID of 128 characters or more
            // does not fit and is left out.
            int const length =
                OBJ_obj2txt(text.data(), text.size(), sk_ASN1_OBJECT_value(usage.get(), i), 1);
            if (length > 0 && static_cast<std::size_t>(length) < text.size()) {
                oids.emplace_back(text.data(), static_cast<std::size_t>(length));
            }
        }
        usages_ = std::make_shared<std::vector<std::string> const>(std::move(oids));
    }
    return *usages_;
}

bool certificate::has_usage(std::string_view oid) const {
    // Both calls return the same kept vector, so comparing iterators from the two calls is valid.
    return std::ranges::find(enhanced_key_usage(), oid) != enhanced_key_usage().end();
}

time_point certificate::not_before() const {
    return to_time_point(X509_get0_notBefore(x509_.get()));
}

time_point certificate::not_after() const {
    return to_time_point(X509_get0_notAfter(x509_.get()));
}

certificate_status certificate::status_at(time_point when) const {
    // Both bounds count as valid; revocation is asked about only inside the validity period.
    if (when < not_before()) {
        return certificate_status::not_yet_valid;
    }
    if (when > not_after()) {
        return certificate_status::expired;
    }
    return revocation_status(*x509_, when);
}

csp certificate::context(bool silent, bool private_only) const {
    std::wstring const id = thumbprint();
    // A software key takes precedence; a token is asked only when there is none.
    if (private_keys::exists(id)) {
        // A key already unlocked is used without asking.
        if (auto key = private_keys::unlocked(id)) {
            return private_key_context(std::move(key));
        }
        if (!silent) {
            utils::secret_buffer passphrase;
            // The user declining the passphrase ends in the cancelled error.
            if (!ask_passphrase({name(name_kind::display), id}, passphrase)) {
                throw winapi_error{localisation::translate(error_acquiring_context),
                                   error_code::cancelled};
            }
            return private_key_context(
                private_keys::unlock(id, passphrase.view(), error_acquiring_context));
        }
        // Silent with no unlocked key: the public key, unless only a private key will do.
        if (private_only) {
            throw winapi_error{localisation::translate(error_acquiring_context),
                               error_code::nte_silent_context};
        }
    } else if (auto const on_token = tokens::find_token_certificate(id)) {
        return token_key_context(*on_token, silent, private_only);
    } else if (private_only) {
        throw winapi_error{localisation::translate(error_acquiring_context),
                           error_code::crypt_e_no_key_property};
    }
    return public_key_context(*x509_);
}

std::wstring certificate::provider_info(std::uint32_t parameter) const {
    std::wstring const id = thumbprint();
    if (private_keys::exists(id)) {
        // An empty key is enough here, so the key stays locked and no PIN or passphrase is asked
        // for.
        return pki::provider_info(private_key_context({}), parameter);
    }
    if (auto const on_token = tokens::find_token_certificate(id)) {
        return pki::provider_info(token_provider_context(*on_token, {}), parameter);
    }
    throw winapi_error{localisation::translate(error_acquiring_context),
                       error_code::crypt_e_no_key_property};
}

bool has_private_key(certificate const& cert) {
    auto const id = cert.thumbprint();
    // Only checks that a key exists; nothing is unlocked.
    return private_keys::exists(id) || tokens::find_token_certificate(id).has_value();
}

bool verify_with_certificate(hash const& h, certificate const& signer,
                             std::span<std::uint8_t const> signature, signature_order order) {
    // The key is built once for each signer and reused from then on.
    auto const key = recent_verification_keys().of(signer);
    // verify takes the signature least significant byte first; any other order is reversed into a
    // copy first.
    if (order == signature_order::least_significant_first) {
        return verify(h, *key, signature);
    }
    std::vector<std::uint8_t> const reversed(signature.rbegin(), signature.rend());
    return verify(h, *key, reversed);
}

} // namespace talvora::pki
