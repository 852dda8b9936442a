/*
 * Decides whether a certificate is trusted at a given time with OpenSSL's chain verification.
 * Intermediates ("CA" plus any carried certificates) and anchors ("ROOT" and "Trust") are read
 * from the system stores on each call and turned into stacks. chain_at runs the verification at
 * the requested time and reports the built chain and its error, and signer_trust_at puts the
 * certificate's own status check in front of it.
 */
#include "talvora/pki/certificate_trust.hpp"

#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/text/utf.hpp"

#include <openssl/x509_vfy.h>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message no_trusted_chain{
    localisation::uncatalogued, L"The certificate does not chain to a trusted root"};
constexpr localisation::catalogue_message not_good_then{
    localisation::uncatalogued, L"The certificate was not good at that time"};

// Each certificate gets its own reference in the stack. A failed push raises; an empty list whose
// stack could not be made returns null instead, which chain_at checks.
detail::x509_stack_ptr stack_of(std::vector<certificate> const& certificates) {
    detail::x509_stack_ptr stack{sk_X509_new_null()};
    for (auto const& cert : certificates) {
        if (!stack || !detail::push(stack.get(), detail::new_reference(cert.x509()))) {
            throw winapi_error{localisation::translate(no_trusted_chain),
                               error_code::not_enough_memory};
        }
    }
    return stack;
}

// The certificates a chain may end in: "ROOT" with the system's roots, and "Trust". They
// are handed to the check as a list, which costs far less to make than a store that files
// each of them by its name.
std::vector<certificate> trust_anchors() {
    auto anchors = cert_store::open_system(L"ROOT").certificates();
    auto const trusted = cert_store::open_system(L"Trust").certificates();
    anchors.insert(anchors.end(), trusted.begin(), trusted.end());
    return anchors;
}

} // namespace

certificate_chain chain_at(certificate const& cert, time_point when,
                           std::vector<certificate> const& carried) {
    auto intermediates = cert_store::open_system(L"CA").certificates();
    intermediates.insert(intermediates.end(), carried.begin(), carried.end());
    auto const anchors = stack_of(trust_anchors());
    auto const untrusted = stack_of(intermediates);
    // The store stays empty because trust comes only from the anchor stack set below; anchors and
    // untrusted are declared before context, so they are destroyed after it.
    detail::x509_store_ptr const no_store{X509_STORE_new()};
    detail::x509_store_ctx_ptr const context{X509_STORE_CTX_new()};
    if (!anchors || !untrusted || !no_store || !context ||
        X509_STORE_CTX_init(context.get(), no_store.get(), const_cast<X509*>(cert.x509()),
                            untrusted.get()) != 1) {
        detail::take_openssl_errors();
        return {{cert}, X509_V_ERR_OUT_OF_MEM};
    }
    X509_STORE_CTX_set0_trusted_stack(context.get(), anchors.get());
    // Lets a chain end at any anchor, self-signed or not.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_PARTIAL_CHAIN);
    // Flags 0 with the given time make every validity check use `when` instead of the current
    // clock.
    X509_STORE_CTX_set_time(context.get(), 0, std::chrono::system_clock::to_time_t(when));
    int const verified = X509_verify_cert(context.get());
    certificate_chain chain{{},
                            verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context.get())};
    detail::take_openssl_errors();
    // Each certificate of the built chain, leaf first, is wrapped even when verification failed.
    if (auto const* const built = X509_STORE_CTX_get0_chain(context.get())) {
        for (int index = 0; index < sk_X509_num(built); ++index)
            chain.elements.emplace_back(detail::share(sk_X509_value(built, index)));
    }
    // If OpenSSL built nothing, the chain is just the certificate itself.
    if (chain.elements.empty())
        chain.elements.push_back(cert);
    return chain;
}

int chain_error_at(certificate const& cert, time_point when,
                   std::vector<certificate> const& carried) {
    return chain_at(cert, when, carried).error;
}

bool good_status(certificate_status status) {
    switch (status) {
    case certificate_status::valid:
    case certificate_status::undetermined:
    case certificate_status::not_in_revocation_database:
    case certificate_status::revocation_offline:
        return true;
    case certificate_status::not_yet_valid:
    case certificate_status::expired:
    case certificate_status::revoked_unspecified:
    case certificate_status::revoked_key_compromise:
    case certificate_status::revoked_ca_compromise:
    case certificate_status::revoked_affiliation_changed:
    case certificate_status::revoked_superseded:
    case certificate_status::revoked_cessation_of_operation:
    case certificate_status::revoked_certificate_hold:
        return false;
    }
    // Reached only for a value outside the listed enumerators, which counts as not good.
    return false;
}

certificate_trust signer_trust_at(certificate const& signer, time_point when) try {
    // The status check runs first, so an expired or revoked signer is reported as such rather than
    // by a chain error.
    if (auto const status = signer.status_at(when); !good_status(status)) {
        return {false, localisation::translate(not_good_then) + L": " + status_text(status)};
    }
    if (int const error = chain_error_at(signer, when); error != X509_V_OK) {
        return {false, localisation::translate(no_trusted_chain) + L": " +
                           text::utf8_to_wide_lenient(X509_verify_cert_error_string(error))};
    }
    return {true, {}};
} catch (detailed_runtime_error const& error) {
    return {false, error.message() + L": " + error.details()}; // a store that cannot be read
}

} // namespace talvora::pki
