/*
 * Picks the client certificate an HTTPS request presents. When the server sends issuer names, the
 * user's "My" store is searched for a certificate with a private key whose chain, walked by
 * subject and issuer names through "My", "CA" and "ROOT", reaches one of those names; otherwise
 * the user chooses. The result is wrapped so its private key is opened only when the request asks
 * for it.
 */
#include "talvora/pki/client_certificate_getter.hpp"

#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <algorithm>

namespace talvora::pki {
namespace {

// Longer chains than this are not followed.
constexpr int max_chain_depth = 8;

using name_list = std::vector<detail::x509_name_ptr>;

name_list decode(data::http::issuer_list const& issuers) {
    name_list names;
    for (auto const& der : issuers) {
        unsigned char const* in = der.data();
        // Entries that do not decode are skipped; if none decodes, find_by_issuer returns none
        // without opening any store.
        if (X509_NAME* const name = d2i_X509_NAME(nullptr, &in, static_cast<long>(der.size()))) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool listed(X509_NAME const* name, name_list const& names) {
    return std::ranges::any_of(names,
                               [&](auto const& n) { return X509_NAME_cmp(name, n.get()) == 0; });
}

// The certificate whose subject is `name`, among the user's certificates.
X509 const* issuer_named(X509_NAME const* name, std::vector<certificate> const& pool) {
    auto const found = std::ranges::find_if(pool, [&](certificate const& c) {
        return X509_NAME_cmp(X509_get_subject_name(c.x509()), name) == 0;
    });
    return found == pool.end() ? nullptr : found->x509();
}

bool chain_issued_under(X509 const* cert, name_list const& names,
                        std::vector<certificate> const& pool) {
    for (int depth = 0; cert != nullptr && depth < max_chain_depth; ++depth) {
        X509_NAME const* const issuer = X509_get_issuer_name(cert);
        if (listed(issuer, names)) {
            return true;
        }
        if (X509_NAME_cmp(issuer, X509_get_subject_name(cert)) == 0) {
            return false; // self-signed: the chain ends here
        }
        cert = issuer_named(issuer, pool);
    }
    return false;
}

std::vector<certificate> chain_pool() {
    std::vector<certificate> pool;
    for (auto const* name : {L"My", L"CA", L"ROOT"}) {
        auto const certs = cert_store::open_system(name).certificates();
        pool.insert(pool.end(), certs.begin(), certs.end());
    }
    return pool;
}

} // namespace

std::optional<certificate> find_by_issuer(cert_store const& store,
                                          data::http::issuer_list const& issuers) {
    auto const names = decode(issuers);
    if (names.empty()) {
        return std::nullopt;
    }
    auto const pool = chain_pool();
    for (auto const& cert : store.certificates()) {
        // The chain is tested before the private key, and the first qualifying certificate in
        // store order wins.
        if (chain_issued_under(cert.x509(), names, pool) && has_private_key(cert)) {
            return cert;
        }
    }
    return std::nullopt;
}

data::http::client_certificate client_certificate_of(certificate const& cert) {
    // The lambda holds its own copy of the certificate; context(false, true) may ask for the
    // passphrase and never falls back to a public-key-only context.
    return {cert.holder(), [cert] { return cert.context(false, true).info().signing_key; }};
}

data::http::client_certificate
default_https_client_certificate_getter(bool retry,
                                        std::optional<data::http::issuer_list> const& issuers) {
    auto const my = cert_store::open_system(L"My");
    // On a retry, or without an issuer list, the automatic choice is skipped.
    if (!retry && issuers) {
        try {
            if (auto found = find_by_issuer(my, *issuers)) {
                return client_certificate_of(*found);
            }
        } catch (winapi_error const&) {
            // A store that cannot be searched leaves the choice to the user.
        }
    }
    return client_certificate_of(
        select_from(my, {.purpose = localisation::translate(client_authentication_purpose)}));
}

} // namespace talvora::pki
