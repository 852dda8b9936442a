#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/csp.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <openssl/types.h>

namespace talvora::pki {

using certificate_holder = std::shared_ptr<X509 const>;

// The kinds of name a certificate can be asked for.
enum class name_kind {
    display,  // subject: common name, else unit, organisation, e-mail
    email,    // first rfc822Name of the subject alternative names, else the e-mail attribute
    issuer,   // the display name of the issuer
    friendly, // the friendly name kept at import, else the display name
    upn,      // the user principal name of the subject alternative names
    rdn,      // the whole subject as text ("C=SK, O=Example, CN=Signer")
};

// Certificate properties that can be asked for as hexadecimal text.
inline constexpr std::uint32_t sha1_hash_prop_id = 3;
inline constexpr std::uint32_t key_identifier_prop_id = 20;

// The status of a certificate at a point in time.
enum class certificate_status : int {
    not_yet_valid = -1,
    valid = 0,
    expired = 1,
    undetermined = 2,
    not_in_revocation_database = 3,
    revocation_offline = 4,
    revoked_unspecified = 5,
    revoked_key_compromise = 6,
    revoked_ca_compromise = 7,
    revoked_affiliation_changed = 8,
    revoked_superseded = 9,
    revoked_cessation_of_operation = 10,
    revoked_certificate_hold = 11,
};

// The text shown for a status ("Certificate valid at this time", ...).
std::wstring status_text(certificate_status status);

using time_point = std::chrono::sys_seconds;

class certificate {
public:
    // "Error creating certificate context" for bytes that are not one DER certificate.
    static certificate from_der(std::span<std::uint8_t const> der);

    certificate(certificate_holder x509, std::wstring friendly_name = {});

    octet_buffer encoded() const;
    // At most 254 characters. "Error getting certificate info".
    std::wstring name(name_kind kind) const;
    // Upper-case hexadecimal. "Error getting certificate info" for other properties.
    std::wstring property_hex(std::uint32_t property_id) const;
    // The SHA-1 thumbprint, as property_hex(sha1_hash_prop_id).
    std::wstring thumbprint() const;

    std::vector<std::string> const& enhanced_key_usage() const;
    bool has_usage(std::string_view oid) const;

    // Validity first, then the revocation lists kept in the store folder "CRL"; never raises.
    certificate_status status_at(time_point when) const;
    time_point not_before() const;
    time_point not_after() const;

    // A context for the certificate's key: the private key when the user has it (not
    // `silent`: the passphrase is asked for), else, unless `private_only`, a context that
    // holds only the public key. "Error acquiring cryptography service provider context".
    csp context(bool silent, bool private_only) const;

    // Provider information for the certificate's private key, never prompting.
    std::wstring provider_info(std::uint32_t parameter) const;

    X509 const* x509() const noexcept { return x509_.get(); }
    certificate_holder const& holder() const noexcept { return x509_; }

private:
    certificate_holder x509_;
    std::wstring friendly_name_;
    mutable std::shared_ptr<std::vector<std::string> const> usages_;
};

// Whether the user has the certificate's private key: in a key file, or on a token present
// now. Never asks anything.
bool has_private_key(certificate const& cert);

// Verifies a signature made with `signer`'s key over the hash. A signature stored
// big-endian (most significant byte first) is reversed before the check. Raises as
// `verify`.
enum class signature_order { least_significant_first, most_significant_first };
bool verify_with_certificate(hash const& h, certificate const& signer,
                             std::span<std::uint8_t const> signature, signature_order order);

} // namespace talvora::pki
