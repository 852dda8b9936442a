/*
 * Sets up each libcurl TLS context for a request and answers the server's client-certificate
 * requests from the request's shared client_tls_state. set_up_tls_context adds the trust source's
 * roots to the context's store, puts a weak link to the state in the context's ex-data slot,
 * refuses renegotiation and installs on_certificate_request. When the server asks for a
 * certificate, OpenSSL calls that callback, which finds the state through the link, records the
 * request and its acceptable issuers, and hands over the chosen certificate and key. Because the
 * link is weak, the context never keeps the state alive; release_link deletes the link when
 * libcurl frees the context.
 */
#include "talvora/data/http/client_tls.hpp"

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/exceptions.hpp"

#include <new>

#include <openssl/ssl.h>

namespace talvora::data::http {
namespace {

using state_link = std::weak_ptr<client_tls_state>;

// Releases the link kept with a TLS context when libcurl frees the context.
void release_link(void*, void* link, CRYPTO_EX_DATA*, int, long, void*) {
    // Taking the pointer into a unique_ptr deletes the weak_ptr that link_state allocated; a slot
    // that was never set arrives as null and nothing is deleted.
    std::unique_ptr<state_link> const owned{static_cast<state_link*>(link)};
}

int link_index() {
    // The slot index is allocated once per process, on first use, and every context shares it;
    // release_link is registered as its free callback.
    static int const index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, release_link);
    return index;
}

// Null when the context carries no link or when the request's state has already been destroyed and
// the weak link has expired.
std::shared_ptr<client_tls_state> state_of(SSL* ssl) {
    auto const* link =
        static_cast<state_link const*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), link_index()));
    return link != nullptr ? link->lock() : nullptr;
}

std::vector<octet_buffer> names_of(STACK_OF(X509_NAME) const* names) {
    std::vector<octet_buffer> encoded;
    for (int i = 0; i < sk_X509_NAME_num(names); ++i) {
        X509_NAME const* const name = sk_X509_NAME_value(names, i);
        // A null output only measures the DER length; names that fail to encode are skipped, so
        // the result can hold fewer entries than the stack.
        int const length = i2d_X509_NAME(name, nullptr);
        if (length <= 0) {
            continue;
        }
        auto der = octet_buffer::of_size(static_cast<std::size_t>(length));
        unsigned char* out = der.data();
        // The second call writes into the buffer and advances `out`, which is why a copy of the
        // data pointer is passed.
        i2d_X509_NAME(name, &out);
        encoded.push_back(std::move(der));
    }
    return encoded;
}

// Called by OpenSSL when the server asks for a certificate. Gives the chosen certificate
// (new references, which OpenSSL releases) or none.
int on_certificate_request(SSL* ssl, X509** x509, EVP_PKEY** key) {
    auto const state = state_of(ssl);
    // Without a live state, returning 0 sends no certificate.
    if (!state) {
        return 0;
    }
    // Recorded before the choice is checked, so the send loop learns of the demand even when
    // nothing is presented.
    state->certificate_requested = true;
    STACK_OF(X509_NAME) const* const issuers = SSL_get_client_CA_list(ssl);
    try {
        state->issuers = names_of(issuers);
    } catch (std::bad_alloc const&) {
        // On allocation failure the issuers become unknown (an empty optional) rather than failing
        // the handshake.
        state->issuers.reset();
    }
    // Only an explicit certificate choice with both parts present is sent; unset and none both
    // answer with no certificate.
    if (state->presented != client_tls_state::choice::certificate || !state->certificate ||
        !state->key) {
        return 0;
    }
    // OpenSSL takes over one reference to each.
    auto cert = detail::new_reference(state->certificate.get());
    auto pkey = detail::new_reference(state->key.get());
    // If either reference fails, both handles release what they hold and nothing is handed to
    // OpenSSL.
    if (!cert || !pkey) {
        return 0;
    }
    *x509 = cert.release();
    *key = pkey.release();
    return 1;
}

void add_trusted(SSL_CTX* context, client_tls_state const& state) {
    if (state.trust) {
        state.trust(*SSL_CTX_get_cert_store(context));
    }
}

// The context owns the link only once the slot is set; on failure the unique_ptr still deletes it.
bool link_state(SSL_CTX* context, std::shared_ptr<client_tls_state> const& state) {
    auto link = std::make_unique<state_link>(state);
    if (SSL_CTX_set_ex_data(context, link_index(), link.get()) != 1) {
        return false;
    }
    link.release(); // now owned by the context, released by release_link
    return true;
}

} // namespace

CURLcode set_up_tls_context(CURL*, void* ssl_ctx, void* user) {
    auto* const context = static_cast<SSL_CTX*>(ssl_ctx);
    // `user` is the address of the request's tls member, so it stays valid while the request
    // handle lives.
    auto const& state = *static_cast<std::shared_ptr<client_tls_state> const*>(user);
    // Exceptions must not pass back into libcurl, so they become codes: a trust-source failure
    // reports a bad CA file, allocation failure out of memory.
    try {
        add_trusted(context, *state);
        if (!link_state(context, state)) {
            return CURLE_SSL_CERTPROBLEM;
        }
    } catch (talvora::exception const&) {
        return CURLE_SSL_CACERT_BADFILE;
    } catch (std::bad_alloc const&) {
        return CURLE_OUT_OF_MEMORY;
    }
    // The certificate request is only ever answered during the first handshake.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_client_cert_cb(context, on_certificate_request);
    return CURLE_OK;
}

} // namespace talvora::data::http
