// A key whose private operation runs elsewhere is, in OpenSSL 3, a legacy RSA or EC key with
// a method of our own: the method interface is deprecated, but a provider cannot be attached
// to one key. This file is its only user, so only here are its declarations let through.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "talvora/pki/tokens/token_key.hpp"

#include "talvora/detail/deleter.hpp"
#include "talvora/detail/openssl_bn_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/pki/tokens/token_failure.hpp"
#include "talvora/pki/tokens/token_login.hpp"
#include "talvora/pki/tokens/token_session.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace talvora::pki::tokens {
namespace {

constexpr localisation::catalogue_message error_signing{{.sorvane = 46}, L"Error signing hash"};

using rsa_ptr = std::unique_ptr<RSA, detail::c_deleter<RSA_free>>;
using ec_key_ptr = std::unique_ptr<EC_KEY, detail::c_deleter<EC_KEY_free>>;
using ecdsa_sig_ptr = std::unique_ptr<ECDSA_SIG, detail::c_deleter<ECDSA_SIG_free>>;
using rsa_method_ptr = std::unique_ptr<RSA_METHOD, detail::c_deleter<RSA_meth_free>>;
using ec_method_ptr = std::unique_ptr<EC_KEY_METHOD, detail::c_deleter<EC_KEY_METHOD_free>>;

// Larger than any RSA or EC signature in use; a token asking for more is given what it asks.
constexpr std::size_t usual_signature_size = 1024;

// The token side of one key: its own session and the key object there.
class token_signer {
public:
    // Takes over the session; `request` is kept for the logins a key marked always-authenticate
    // needs before each signature.
    token_signer(std::unique_ptr<session> open, CK_OBJECT_HANDLE key, bool always_authenticate,
                 passphrase_request request)
        : open_{std::move(open)}, key_{key},
          always_authenticate_{always_authenticate}, request_{std::move(request)} {}

    // The token's signature of `input`. A failure cannot cross OpenSSL as an exception: it is
    // kept for the OpenSSL call that asked, which then fails.
    std::optional<std::vector<std::uint8_t>> sign(CK_MECHANISM_TYPE mechanism,
                                                  std::span<std::uint8_t const> input) noexcept {
        try {
            // Serialises the signatures of one key, so that one C_SignInit through C_Sign sequence
            // never interleaves with another on the same session.
            std::scoped_lock lock{mutex_};
            return sign_or_raise(mechanism, input);
        } catch (winapi_error const& error) {
            detail::keep_callback_failure(error.code(), error.details());
        } catch (std::exception const& error) {
            // Any other exception is kept under nte_fail, its UTF-8 text converted leniently.
            detail::keep_callback_failure(error_code::nte_fail,
                                          text::utf8_to_wide_lenient(error.what()));
        }
        // An empty result is what the OpenSSL callbacks below read as failure.
        return std::nullopt;
    }

private:
    std::vector<std::uint8_t> sign_or_raise(CK_MECHANISM_TYPE mechanism,
                                            std::span<std::uint8_t const> input) {
        auto& functions = open_->functions();
        // No mechanism parameters: CKM_RSA_PKCS, CKM_RSA_X_509 and CKM_ECDSA, the only mechanisms
        // passed here, take none.
        CK_MECHANISM chosen{mechanism, nullptr, 0};
        check_token(functions.C_SignInit(open_->handle(), &chosen, key_), error_signing);
        // Such a key needs its login between C_SignInit and C_Sign, so it happens after the init,
        // once for every signature.
        if (always_authenticate_) {
            try {
                log_in(*open_, login_scope::next_signature, request_, error_signing);
            } catch (...) {
                // If the login fails or is declined, the operation already started is ended before
                // the error goes on, so the session's next C_SignInit is not refused for an
                // operation still active.
                abandon(input);
                throw;
            }
        }
        // The first try uses 1024 bytes; when that is too small, C_Sign answers
        // CKR_BUFFER_TOO_SMALL and sets `length` to the size it needs.
        std::vector<std::uint8_t> signature(usual_signature_size);
        CK_ULONG length = signature.size();
        CK_RV result = call_sign(input, signature, length);
        if (result == CKR_BUFFER_TOO_SMALL) {
            signature.resize(length);
            result = call_sign(input, signature, length);
        }
        check_token(result, error_signing);
        // Trims to what the token wrote: a P-256 ECDSA signature uses 64 of the 1024 bytes.
        signature.resize(length);
        return signature;
    }

    CK_RV call_sign(std::span<std::uint8_t const> input, std::vector<std::uint8_t>& signature,
                    CK_ULONG& length) const {
        // C_Sign's input parameter is not const-qualified, hence the cast.
        return open_->functions().C_Sign(open_->handle(), const_cast<std::uint8_t*>(input.data()),
                                         input.size(), signature.data(), &length);
    }

    // Ends a signature operation that was started but may not go on: the token refuses the
    // signature without the login, and refusing ends the operation.
    void abandon(std::span<std::uint8_t const> input) const {
        std::vector<std::uint8_t> scratch(usual_signature_size);
        CK_ULONG length = scratch.size();
        // The result is not checked: the call is made only to end the operation.
        call_sign(input, scratch, length);
    }

    std::mutex mutex_;
    // Owned here for the key's whole life, so the session opened in bind_key stays open for every
    // signature.
    std::unique_ptr<session> open_;
    CK_OBJECT_HANDLE key_;
    bool always_authenticate_;
    passphrase_request request_;
};

// OpenSSL's ex_data free callback, run when the RSA or EC_KEY is freed: it deletes the signer, and
// with it its session.
void free_signer(void*, void* signer, CRYPTO_EX_DATA*, int, long, void*) {
    std::unique_ptr<token_signer> const owned{static_cast<token_signer*>(signer)};
}

int rsa_signer_index() {
    // Registered once per process; the static local is initialised only once even with concurrent
    // callers.
    static int const index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, free_signer);
    return index;
}

int ec_signer_index() {
    static int const index = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, free_signer);
    return index;
}

// PKCS#1 v1.5 signatures come with their DigestInfo already encoded; PSS ones (TLS 1.3)
// come encoded in full and need the raw operation.
int rsa_private_encrypt(int length, unsigned char const* from, unsigned char* to, RSA* rsa,
                        int padding) {
    // PKCS#1 v1.5 maps to CKM_RSA_PKCS, which adds the padding block itself; no padding maps to
    // CKM_RSA_X_509, the raw operation on an input already padded in full.
    CK_MECHANISM_TYPE mechanism = CKM_RSA_PKCS;
    if (padding == RSA_NO_PADDING) {
        mechanism = CKM_RSA_X_509;
    } else if (padding != RSA_PKCS1_PADDING) {
        ERR_raise(ERR_LIB_RSA, RSA_R_UNKNOWN_PADDING_TYPE);
        return -1;
    }
    // The signer make_key attached to this key.
    auto* const signer = static_cast<token_signer*>(RSA_get_ex_data(rsa, rsa_signer_index()));
    auto const size = static_cast<std::size_t>(RSA_size(rsa));
    auto const signature =
        signer->sign(mechanism, {from, static_cast<std::size_t>(std::max(length, 0))});
    // A longer answer would not fit `to`, which holds the modulus size.
    if (!signature || signature->size() > size) {
        return -1;
    }
    // A raw result may come without its leading zero bytes.
    std::fill_n(to, size - signature->size(), 0);
    // With a 256-byte modulus and a 255-byte answer, one zero byte comes first, then the 255
    // bytes; the full modulus size is returned.
    std::ranges::copy(*signature, to + (size - signature->size()));
    return static_cast<int>(size);
}

// Decryption with this key is refused outright; only signing goes to the token.
int rsa_private_decrypt_refused(int, unsigned char const*, unsigned char*, RSA*, int) {
    ERR_raise(ERR_LIB_RSA, RSA_R_OPERATION_NOT_SUPPORTED_FOR_THIS_KEYTYPE);
    return -1;
}

RSA_METHOD const* rsa_method() {
    static rsa_method_ptr const method = [] {
        // A copy of OpenSSL's default method, so the public operations stay OpenSSL's and only the
        // two private ones are replaced. When the copy fails, the method is null, which make_key
        // checks.
        rsa_method_ptr made{RSA_meth_dup(RSA_PKCS1_OpenSSL())};
        if (made) {
            RSA_meth_set1_name(made.get(), "token key");
            RSA_meth_set_priv_enc(made.get(), rsa_private_encrypt);
            RSA_meth_set_priv_dec(made.get(), rsa_private_decrypt_refused);
        }
        return made;
    }();
    return method.get();
}

// The token answers r and s side by side, each as long as the curve's order.
ECDSA_SIG* ec_sign_sig(unsigned char const* digest, int length, BIGNUM const*, BIGNUM const*,
                       EC_KEY* key) {
    auto* const signer = static_cast<token_signer*>(EC_KEY_get_ex_data(key, ec_signer_index()));
    auto const signature =
        signer->sign(CKM_ECDSA, {digest, static_cast<std::size_t>(std::max(length, 0))});
    // An empty or odd-length answer cannot be split into r and s of equal length; P-256 gives 64
    // bytes, 32 for each.
    if (!signature || signature->empty() || signature->size() % 2 != 0) {
        return nullptr;
    }
    auto const half = static_cast<int>(signature->size() / 2);
    detail::bignum_ptr r{BN_bin2bn(signature->data(), half, nullptr)};
    detail::bignum_ptr s{BN_bin2bn(signature->data() + half, half, nullptr)};
    ecdsa_sig_ptr result{ECDSA_SIG_new()};
    // On any failure here, r, s and the signature are freed by their handles.
    if (!r || !s || !result || ECDSA_SIG_set0(result.get(), r.get(), s.get()) != 1) {
        return nullptr;
    }
    // ECDSA_SIG_set0 takes ownership only when it returns 1, so the handles let go only after that
    // check.
    r.release(); // owned by `result` now
    s.release();
    return result.release();
}

// The ECDSA_sign path: builds the signature through ec_sign_sig and writes it DER-encoded into the
// caller's buffer, answering 1 on success and 0 on failure; `kinv` and `r` are not used.
int ec_sign(int, unsigned char const* digest, int length, unsigned char* signature,
            unsigned int* signature_length, BIGNUM const* kinv, BIGNUM const* r, EC_KEY* key) {
    ecdsa_sig_ptr const made{ec_sign_sig(digest, length, kinv, r, key)};
    unsigned char* cursor = signature;
    // i2d_ECDSA_SIG advances `cursor`, leaving `signature` at the start of the encoding.
    int const encoded = made ? i2d_ECDSA_SIG(made.get(), &cursor) : 0;
    if (encoded <= 0) {
        return 0;
    }
    *signature_length = static_cast<unsigned int>(encoded);
    return 1;
}

EC_KEY_METHOD const* ec_method() {
    static ec_method_ptr const method = [] {
        ec_method_ptr made{EC_KEY_METHOD_new(EC_KEY_OpenSSL())};
        if (made) {
            // No setup callback: ec_sign and ec_sign_sig ignore the precomputed values it would
            // supply.
            EC_KEY_METHOD_set_sign(made.get(), ec_sign, nullptr, ec_sign_sig);
        }
        return made;
    }();
    return method.get();
}

// A key with the certificate's public half whose private operation is the token's. The
// signer belongs to the key from here on, whatever happens.
detail::evp_pkey_ptr make_key(EVP_PKEY* public_key, std::unique_ptr<token_signer> signer,
                              localisation::catalogue_message const& failure) {
    // The public key is duplicated below rather than given the method, so the certificate's own
    // key is left as it is.
    detail::evp_pkey_ptr key{detail::check_openssl(EVP_PKEY_new(), failure)};
    switch (EVP_PKEY_get_base_id(public_key)) {
    case EVP_PKEY_RSA: {
        rsa_ptr rsa{
            detail::check_openssl(RSAPublicKey_dup(EVP_PKEY_get0_RSA(public_key)), failure)};
        // A method that could not be built is raised here rather than passed on to RSA_set_method.
        detail::check_openssl(rsa_method() != nullptr ? 1 : 0, failure);
        detail::check_openssl(RSA_set_method(rsa.get(), rsa_method()), failure);
        // Until this succeeds, `signer` still owns the signer; after it, freeing `rsa` on a later
        // failure runs free_signer. Releasing right after keeps the signer from being deleted
        // twice.
        detail::check_openssl(RSA_set_ex_data(rsa.get(), rsa_signer_index(), signer.get()),
                              failure);
        signer.release(); // freed with `rsa` now
        // EVP_PKEY_assign_RSA takes `rsa` only on success, so the handle lets go only after the
        // check.
        detail::check_openssl(EVP_PKEY_assign_RSA(key.get(), rsa.get()), failure);
        rsa.release();
        return key;
    }
    case EVP_PKEY_EC: {
        ec_key_ptr ec{detail::check_openssl(EC_KEY_dup(EVP_PKEY_get0_EC_KEY(public_key)), failure)};
        detail::check_openssl(ec_method() != nullptr ? 1 : 0, failure);
        detail::check_openssl(EC_KEY_set_method(ec.get(), ec_method()), failure);
        detail::check_openssl(EC_KEY_set_ex_data(ec.get(), ec_signer_index(), signer.get()),
                              failure);
        signer.release();
        detail::check_openssl(EVP_PKEY_assign_EC_KEY(key.get(), ec.get()), failure);
        ec.release();
        return key;
    }
    default:
        // Other key types have no method here; the signer is freed by its handle as the exception
        // leaves.
        throw winapi_error{localisation::translate(failure), error_code::nte_bad_key};
    }
}

CK_OBJECT_HANDLE private_key_object(session const& open, key_location const& where,
                                    localisation::catalogue_message const& failure) {
    CK_OBJECT_CLASS key_class = CKO_PRIVATE_KEY;
    // A copy, because CK_ATTRIBUTE needs a non-const pointer and `where` is const.
    std::vector<std::uint8_t> id = where.id;
    std::array<CK_ATTRIBUTE, 2> match{{
        {CKA_CLASS, &key_class, sizeof key_class},
        {CKA_ID, id.data(), id.size()},
    }};
    auto const found = open.find(match);
    if (found.empty()) {
        throw winapi_error{localisation::translate(failure), error_code::crypt_e_no_key_property};
    }
    // When several private keys share the identifier, the first one found is used.
    return found.front();
}

bool needs_login(session const& open, localisation::catalogue_message const& failure) {
    CK_TOKEN_INFO info{};
    check_token(open.functions().C_GetTokenInfo(open.slot(), &info), failure);
    // A login is asked for only when the token demands one and the session is not logged in
    // already.
    return (info.flags & CKF_LOGIN_REQUIRED) != 0 && !open.logged_in();
}

// Keys bound lately, by thumbprint, while something still uses them.
struct bound_keys {
    std::mutex mutex;
    // Weak pointers: the cache keeps no key alive. Once the last user drops a key, the next bind
    // opens a new session and may ask for the PIN again. Expired entries stay in the map until
    // overwritten.
    std::map<std::wstring, std::weak_ptr<EVP_PKEY const>> keys;
};

bound_keys& bound() {
    static bound_keys instance;
    return instance;
}

} // namespace

std::shared_ptr<EVP_PKEY const> bind_key(token_certificate const& found, bool silent,
                                         localisation::catalogue_message const& failure) {
    std::wstring const thumbprint = found.cert.thumbprint();
    auto& cache = bound();
    {
        std::scoped_lock lock{cache.mutex};
        // operator[] adds an empty entry on a first lookup, and locking an empty weak pointer
        // gives null.
        if (auto key = cache.keys[thumbprint].lock()) {
            return key;
        }
    }
    // The cache is unlocked while the session opens and the user logs in, so a PIN prompt holds up
    // no other bind; two binds of one thumbprint at once may each build a key, and the later one
    // is stored.
    auto open =
        std::make_unique<session>(found.key.modules, found.key.module, found.key.slot, failure);
    // The prompt names the certificate by its display name and thumbprint; the request moves into
    // the signer for the logins of always-authenticate keys.
    passphrase_request request{found.cert.name(name_kind::display), thumbprint};
    if (needs_login(*open, failure)) {
        if (silent) {
            // A silent caller gets nte_silent_context instead of a PIN prompt.
            throw winapi_error{localisation::translate(failure), error_code::nte_silent_context};
        }
        log_in(*open, login_scope::token, request, failure);
    }
    CK_OBJECT_HANDLE const object = private_key_object(*open, found.key, failure);
    // Read once, at bind time, and kept by the signer for every signature.
    bool const always_authenticate = open->flag(object, CKA_ALWAYS_AUTHENTICATE);
    std::shared_ptr<EVP_PKEY const> key{
        make_key(X509_get0_pubkey(found.cert.x509()),
                 std::make_unique<token_signer>(std::move(open), object, always_authenticate,
                                                std::move(request)),
                 failure)};
    std::scoped_lock lock{cache.mutex};
    // Overwrites an expired entry or the empty one added above.
    cache.keys[thumbprint] = key;
    return key;
}

} // namespace talvora::pki::tokens
