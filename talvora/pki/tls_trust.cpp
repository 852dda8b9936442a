#include "talvora/pki/tls_trust.hpp"

#include "talvora/detail/openssl_check.hpp"
#include "talvora/pki/cert_store.hpp"

#include <openssl/x509_vfy.h>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_trusting_roots{
    localisation::uncatalogued, L"Error adding trusted root certificates"};

} // namespace

void add_user_roots(X509_STORE& store) {
    for (auto const& root : cert_store::open_system(L"ROOT").certificates()) {
        // A certificate the store already has is accepted again without complaint.
        detail::check_openssl(X509_STORE_add_cert(&store, const_cast<X509*>(root.x509())),
                              error_trusting_roots);
    }
}

} // namespace talvora::pki
