#pragma once

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Certificates, keys, revocation lists and PKCS#12 files for tests, made with the OpenSSL
// API at run time, independently of the code under test.
namespace talvora::testing {

using key_ptr = std::shared_ptr<EVP_PKEY>;
using clock_time = std::chrono::sys_seconds;

// An RSA key; keys are made once per size and slot and then reused, since generating them
// is slow.
key_ptr rsa_key(int bits = 2048, int slot = 0);

clock_time now();
inline constexpr std::chrono::hours day{24};

struct certificate_spec {
    std::string common_name{};
    std::string organization{};
    std::vector<std::string> organizational_units{};
    std::string email_attribute{};              // subject emailAddress
    std::string san_email{};                    // subjectAltName rfc822Name
    std::string upn{};                          // subjectAltName otherName (UTF8String)
    std::vector<std::string> extended_usages{}; // dotted object identifiers
    std::vector<std::string> server_names{};    // subjectAltName "IP:127.0.0.1", "DNS:localhost"
    bool authority = false;                     // basicConstraints CA:TRUE, keyCertSign, cRLSign
    bool subject_key_identifier = true;
    long serial = 0; // 0: a fresh serial number
    clock_time not_before = now() - day;
    clock_time not_after = now() + 365 * day;
    int bits = 2048;
    int key_slot = 0;
};

// A certificate with its private key.
struct issued {
    pki::certificate cert;
    key_ptr key;
    X509* x509() const { return const_cast<X509*>(cert.x509()); }
};

// Self-signed when `issuer` is null.
issued make_certificate(certificate_spec const& spec, issued const* issuer = nullptr);

// A small hierarchy most tests need: root → intermediate → leaves.
struct test_hierarchy {
    issued root;
    issued intermediate;
    issued signer;          // e-mail attribute and rfc822Name, no UPN
    issued signer_no_email; // neither
    issued tsa;             // time-stamping usage, critical
};
test_hierarchy const& hierarchy();

struct revoked_entry {
    long serial;
    int reason; // CRL_REASON_*, or -1 for no reason extension
    clock_time revoked_at;
};

// A DER revocation list signed by `issuer`.
octet_buffer make_crl(issued const& issuer, std::vector<revoked_entry> const& revoked,
                      clock_time this_update = now() - day,
                      clock_time next_update = now() + 30 * day);

// A PKCS#12 file with the certificate, its key, the chain and a friendly name.
octet_buffer make_pkcs12(issued const& owner, std::vector<issued const*> const& chain,
                         std::string const& password, std::string const& friendly_name);

// A context that signs with the key of `owner`, as one unlocked from the store would.
pki::csp signing_context(issued const& owner);

std::string to_pem(pki::certificate const& cert);
std::string public_key_pem(EVP_PKEY* key);

} // namespace talvora::testing
