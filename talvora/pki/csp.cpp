/*
 * Implements the csp hash and signing operations on OpenSSL EVP. acquire gives a context naming
 * the software provider, and create_hash starts an EVP digest bound to such a context. add feeds
 * the hash; the first of value, sign or verify finishes it and caches the digest in the shared
 * hash_state, after which add is refused. Signatures are RSA PKCS #1 v1.5 over that cached digest,
 * exchanged with their bytes reversed. hash_signer keeps its prepared signing context across calls
 * that use the same key and algorithm.
 */
#include "talvora/pki/csp.hpp"

#include "talvora/detail/openssl_check.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/public_key_blob.hpp"

#include <algorithm>
#include <vector>

#include <openssl/rsa.h>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_duplicating{{.sorvane = 37},
                                                            L"Error duplicationg hash"};
constexpr localisation::catalogue_message error_adding{{.sorvane = 38},
                                                       L"Error adding data to a hash"};
constexpr localisation::catalogue_message error_getting_hash{{.sorvane = 39},
                                                             L"Error getting hash"};
constexpr localisation::catalogue_message error_signing{{.sorvane = 46}, L"Error signing hash"};
constexpr localisation::catalogue_message error_verifying{{.sorvane = 47},
                                                          L"Error verifying signature"};
constexpr localisation::catalogue_message error_importing_key{{.sorvane = 48},
                                                              L"Error importing public key"};
constexpr localisation::catalogue_message error_creating_hash{{.sorvane = 49},
                                                              L"Error creating hash"};
constexpr localisation::catalogue_message error_exporting_key{{.sorvane = 50},
                                                              L"Error exporting public key"};
constexpr localisation::catalogue_message error_provider_info{{.sorvane = 51},
                                                              L"Error getting CSP info"};

// OpenSSL 3 looks a digest named by EVP_sha1() and the like up again at every use; these are
// looked up once.
EVP_MD const* digest_of(hash_algorithm algorithm) {
    // These function-local statics are fetched on the first call, initialised once even across
    // threads as C++ guarantees, and live for the rest of the program.
    static detail::evp_md_ptr const md5{EVP_MD_fetch(nullptr, "MD5", nullptr)};
    static detail::evp_md_ptr const sha1{EVP_MD_fetch(nullptr, "SHA1", nullptr)};
    static detail::evp_md_ptr const sha256{EVP_MD_fetch(nullptr, "SHA256", nullptr)};
    switch (algorithm) {
    case hash_algorithm::md5:
        return md5.get();
    case hash_algorithm::sha1:
        return sha1.get();
    case hash_algorithm::sha256:
        return sha256.get();
    }
    // An algorithm outside the enum gives null, which create_hash reports as nte_bad_algid.
    return nullptr;
}

// The value of the hash, read once and kept: reading finishes the hash.
octet_buffer const& final_value(hash const& h, localisation::catalogue_message const& message) {
    // The state is shared by every copy of this hash, so all of them see the cached value.
    auto& state = *h.holder();
    if (!state.value) {
        // The buffer is sized for the largest digest and then cut to the length written: 20 bytes
        // for SHA-1, 32 for SHA-256.
        auto result = octet_buffer::of_size(EVP_MAX_MD_SIZE);
        unsigned int length = 0;
        detail::check_openssl(EVP_DigestFinal_ex(state.context.get(), result.data(), &length),
                              message, error_code::nte_bad_hash);
        result.resize(length);
        state.value = std::move(result);
    }
    return *state.value;
}

// Builds a sign or verify context for the key with PKCS #1 v1.5 padding and the algorithm's digest
// set, so the input is the finished digest itself. Key steps that fail raise nte_bad_key, and a
// digest that cannot be set raises nte_bad_algid.
detail::evp_pkey_ctx_ptr signature_context(EVP_PKEY const& key, hash_algorithm algorithm,
                                           localisation::catalogue_message const& message,
                                           bool signing) {
    // The operations take a non-const key but do not change it.
    detail::evp_pkey_ctx_ptr context{detail::check_openssl(
        EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY*>(&key), nullptr), message)};
    detail::check_openssl(signing ? EVP_PKEY_sign_init(context.get())
                                  : EVP_PKEY_verify_init(context.get()),
                          message, error_code::nte_bad_key);
    detail::check_openssl(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), message,
                          error_code::nte_bad_key);
    detail::check_openssl(EVP_PKEY_CTX_set_signature_md(context.get(), digest_of(algorithm)),
                          message, error_code::nte_bad_algid);
    return context;
}

// The signature of the digest, least significant byte first.
octet_buffer signature_of(EVP_PKEY_CTX& state, octet_buffer const& digest) {
    // The first call, with a null output, asks only for the maximum length. The second call writes
    // the signature, and the length may shrink.
    std::size_t length = 0;
    detail::check_openssl(EVP_PKEY_sign(&state, nullptr, &length, digest.data(), digest.size()),
                          error_signing);
    auto signature = octet_buffer::of_size(length);
    detail::check_openssl(
        EVP_PKEY_sign(&state, signature.data(), &length, digest.data(), digest.size()),
        error_signing);
    signature.resize(length);
    std::ranges::reverse(signature);
    return signature;
}

} // namespace

// Each call makes a new provider holding the software provider's name, with its other two fields
// left empty.
csp acquire() {
    return csp{
        std::make_shared<provider const>(provider{std::wstring{software_provider_name}, {}, {}})};
}

hash create_hash(csp const& context, hash_algorithm algorithm) {
    EVP_MD const* const digest = digest_of(algorithm);
    if (digest == nullptr) {
        throw winapi_error{localisation::translate(error_creating_hash), error_code::nte_bad_algid};
    }
    // A digest that cannot be initialised raises nte_bad_algid; an allocation that fails raises
    // the default code.
    detail::evp_md_ctx_ptr state{detail::check_openssl(EVP_MD_CTX_new(), error_creating_hash)};
    detail::check_openssl(EVP_DigestInit_ex(state.get(), digest, nullptr), error_creating_hash,
                          error_code::nte_bad_algid);
    return hash{context, std::make_shared<hash_state>(hash_state{algorithm, std::move(state), {}})};
}

hash sha1_hash(csp const& context) {
    return create_hash(context, hash_algorithm::sha1);
}

// Copies the EVP digest state so the copy continues from the same bytes, and copies any cached
// value, so a duplicate of a finished hash is already finished. It shares the original's owning
// context.
hash duplicate(hash const& h) {
    auto const& source = *h.holder();
    detail::evp_md_ctx_ptr copy{detail::check_openssl(EVP_MD_CTX_new(), error_duplicating)};
    detail::check_openssl(EVP_MD_CTX_copy_ex(copy.get(), source.context.get()), error_duplicating);
    return hash{h.owner(), std::make_shared<hash_state>(
                               hash_state{source.algorithm, std::move(copy), source.value})};
}

void add(hash const& h, std::span<std::uint8_t const> bytes) {
    auto& state = *h.holder();
    // Once the value is read the digest is finished, so further data is refused with
    // nte_bad_hash_state.
    if (state.value) {
        throw winapi_error{localisation::translate(error_adding), error_code::nte_bad_hash_state};
    }
    detail::check_openssl(EVP_DigestUpdate(state.context.get(), bytes.data(), bytes.size()),
                          error_adding, error_code::nte_bad_hash);
}

// Returns a copy of the cached digest, so repeated calls give the same bytes.
octet_buffer value(hash const& h) {
    return final_value(h, error_getting_hash);
}

octet_buffer sign(hash const& h) {
    // A fresh hash_signer per call means no signing context is reused across these calls.
    return hash_signer{}.sign(h);
}

octet_buffer hash_signer::sign(hash const& h) {
    // The key comes from the hash's owning context; without one, the call raises nte_no_key before
    // the hash is finished.
    auto const& key = h.owner().info().signing_key;
    if (!key) {
        throw winapi_error{localisation::translate(error_signing), error_code::nte_no_key};
    }
    // Reading the digest finishes the hash even when signing then fails.
    octet_buffer const& digest = final_value(h, error_signing);
    // The context is rebuilt only when there is none, or when the key (compared by pointer) or the
    // algorithm differs. For example, signing many SHA-256 hashes with one key builds it once.
    if (!state_ || key_ != key || algorithm_ != h.algorithm()) {
        state_ = signature_context(*key, h.algorithm(), error_signing, true);
        key_ = key;
        algorithm_ = h.algorithm();
    }
    try {
        return signature_of(*state_, digest);
    } catch (...) {
        state_.reset(); // a failed operation may leave the state unusable
        throw;
    }
}

bool verify(hash const& h, std::span<std::uint8_t const> public_key_blob,
            std::span<std::uint8_t const> signature) {
    // The blob is decoded again on every call.
    return verify(h, *import_public_key(public_key_blob), signature);
}

std::shared_ptr<EVP_PKEY const> import_public_key(std::span<std::uint8_t const> public_key_blob) {
    return decode_public_key_blob(public_key_blob, error_importing_key);
}

bool verify(hash const& h, EVP_PKEY const& key, std::span<std::uint8_t const> signature) {
    octet_buffer const& digest = final_value(h, error_verifying);
    // The signature arrives least significant byte first, as signature_of produces it, and is
    // reversed into the order OpenSSL expects. For example, 01 02 03 becomes 03 02 01.
    std::vector<std::uint8_t> big_endian(signature.rbegin(), signature.rend());
    auto const context = signature_context(key, h.algorithm(), error_verifying, false);
    if (EVP_PKEY_verify(context.get(), big_endian.data(), big_endian.size(), digest.data(),
                        digest.size()) != 1) {
        // Clears the errors the failed verify left, so a later check does not report them. Failure
        // is always an exception; the function only returns true.
        detail::take_openssl_errors();
        throw winapi_error{localisation::translate(error_verifying), error_code::nte_bad_signature};
    }
    return true;
}

octet_buffer export_public_key(csp const& context) {
    // Prefers the context's own public key and falls back to the signing key when it has none.
    std::shared_ptr<EVP_PKEY const> key = context.public_key();
    if (!key) {
        key = context.info().signing_key;
    }
    if (!key) {
        throw winapi_error{localisation::translate(error_exporting_key), error_code::nte_no_key};
    }
    return encode_public_key_blob(*key, error_exporting_key);
}

// Only the name and the smart-card reader can be queried; any other parameter raises nte_bad_type.
std::wstring provider_info(csp const& context, std::uint32_t parameter) {
    switch (parameter) {
    case pp_name:
        return context.info().name;
    case pp_smartcard_reader:
        return context.info().reader;
    default:
        throw winapi_error{localisation::translate(error_provider_info), error_code::nte_bad_type};
    }
}

} // namespace talvora::pki
