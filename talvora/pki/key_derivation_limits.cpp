/*
 * Bounds the key-derivation work that password-encrypted PKCS#8 keys and PKCS#12 files ask for,
 * before any key is derived. derivation_within_limits sorts an algorithm identifier into PBES2
 * (PBKDF2 or scrypt) or a PBES1-style salt-and-iterations parameter, then checks the iteration
 * count or the scrypt product. pkcs12_derivations_within_limits checks the MAC's count first, then
 * each content part's encryption, then the safe bags of each part, following nested bags down to a
 * depth limit. Parameters that fail to decode count as within limits, since the decryption that
 * follows refuses them.
 */
#include "talvora/pki/key_derivation_limits.hpp"

#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_pkcs_handles.hpp"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

// scrypt's memory and time grow with N·r·p; 2^20·8·1 is what the strongest settings of
// common tools ask for.
constexpr std::uint64_t max_scrypt_work = std::uint64_t{1} << 24;
// Bags may hold bags; files in use nest them once.
constexpr int max_bag_depth = 4;

// Decodes an algorithm's parameter as the ASN.1 sequence `item`. The result is null for an absent
// parameter or one that does not decode as that type; the caller owns a non-null result.
template <typename T>
T* unpack(ASN1_ITEM const* item, ASN1_TYPE const* parameter) {
    return parameter == nullptr ? nullptr
                                : static_cast<T*>(ASN1_TYPE_unpack_sequence(item, parameter));
}

// An absent count passes. A negative count, or one wider than 64 bits, fails to convert and is
// refused.
bool iterations_within_limits(ASN1_INTEGER const* iterations) {
    std::uint64_t count = 0;
    return iterations == nullptr || (ASN1_INTEGER_get_uint64(&count, iterations) == 1 &&
                                     count <= max_key_derivation_iterations);
}

bool scrypt_within_limits(SCRYPT_PARAMS const& parameters) {
    std::uint64_t n = 0;
    std::uint64_t r = 0;
    std::uint64_t p = 0;
    // Checks n·r·p ≤ 2^24 by dividing instead of multiplying, so no product overflows. For n =
    // 2^20 and r = 8, the bound on p is 2^24 / 2^23 = 2; r = 16 leaves p ≤ 1. Zero factors are
    // refused, which also keeps the divisions defined.
    return ASN1_INTEGER_get_uint64(&n, parameters.costParameter) == 1 &&
           ASN1_INTEGER_get_uint64(&r, parameters.blockSize) == 1 &&
           ASN1_INTEGER_get_uint64(&p, parameters.parallelizationParameter) == 1 && n != 0 &&
           r != 0 && p != 0 && n <= max_scrypt_work && r <= max_scrypt_work / n &&
           p <= max_scrypt_work / (n * r);
}

bool pbes2_within_limits(ASN1_TYPE const* parameter) {
    detail::pbe2_param_ptr const pbes2{unpack<PBE2PARAM>(ASN1_ITEM_rptr(PBE2PARAM), parameter)};
    if (!pbes2 || pbes2->keyfunc == nullptr) {
        return true;
    }
    // Key functions other than PBKDF2 and scrypt are not limited here.
    switch (OBJ_obj2nid(pbes2->keyfunc->algorithm)) {
    case NID_id_pbkdf2: {
        detail::pbkdf2_param_ptr const pbkdf2{
            unpack<PBKDF2PARAM>(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)};
        return !pbkdf2 || iterations_within_limits(pbkdf2->iter);
    }
    case NID_id_scrypt: {
        detail::scrypt_params_ptr const scrypt{
            unpack<SCRYPT_PARAMS>(ASN1_ITEM_rptr(SCRYPT_PARAMS), pbes2->keyfunc->parameter)};
        return !scrypt || scrypt_within_limits(*scrypt);
    }
    default:
        return true;
    }
}

bool bags_within_limits(STACK_OF(PKCS12_SAFEBAG) const* bags, int depth) {
    if (bags == nullptr) {
        return true;
    }
    // The top level is depth 0, so nested safe-contents bags are followed four levels down, and a
    // fifth level refuses the file.
    if (depth > max_bag_depth) {
        return false;
    }
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        PKCS12_SAFEBAG const* const bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_pkcs8ShroudedKeyBag: {
            X509_ALGOR const* algorithm = nullptr;
            // A shrouded key carries its own encryption algorithm, which is checked like any
            // other.
            X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
            if (!derivation_within_limits(algorithm)) {
                return false;
            }
            break;
        }
        case NID_safeContentsBag:
            if (!bags_within_limits(PKCS12_SAFEBAG_get0_safes(bag), depth + 1)) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// The bags of one part of the file's contents; nothing when they cannot be reached (the
// parse that follows refuses the file then).
detail::safebag_stack_ptr bags_of(PKCS7* part, char const* password, int length) {
    switch (OBJ_obj2nid(part->type)) {
    case NID_pkcs7_data:
        return detail::safebag_stack_ptr{PKCS12_unpack_p7data(part)};
    case NID_pkcs7_encrypted:
        return detail::safebag_stack_ptr{PKCS12_unpack_p7encdata(part, password, length)};
    default:
        return {};
    }
}

bool encrypted_part_within_limits(PKCS7 const* part) {
    // Only an encrypted part has a derivation of its own. Plain data parts, and parts whose
    // encryption fields are missing, pass here.
    return OBJ_obj2nid(part->type) != NID_pkcs7_encrypted || part->d.encrypted == nullptr ||
           part->d.encrypted->enc_data == nullptr ||
           derivation_within_limits(part->d.encrypted->enc_data->algorithm);
}

} // namespace

bool derivation_within_limits(X509_ALGOR const* algorithm) {
    if (algorithm == nullptr) {
        return true;
    }
    if (OBJ_obj2nid(algorithm->algorithm) == NID_pbes2) {
        return pbes2_within_limits(algorithm->parameter);
    }
    detail::pbe_param_ptr const pbes1{
        unpack<PBEPARAM>(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)};
    return !pbes1 || iterations_within_limits(pbes1->iter);
}

bool pkcs12_derivations_within_limits(PKCS12 const* bundle, char const* password, int length) {
    ASN1_INTEGER const* mac_iterations = nullptr;
    // Without a MAC, the count stays null and passes.
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &mac_iterations, bundle);
    if (!iterations_within_limits(mac_iterations)) {
        return false;
    }
    detail::pkcs7_stack_ptr const parts{PKCS12_unpack_authsafes(bundle)};
    bool within = true;
    for (int i = 0; parts && within && i < sk_PKCS7_num(parts.get()); ++i) {
        PKCS7* const part = sk_PKCS7_value(parts.get(), i);
        // The part's own derivation is checked before bags_of decrypts it, because decrypting
        // derives the key; `&&` keeps a refused part from being decrypted at all. The loop stops
        // at the first refusal.
        within = encrypted_part_within_limits(part) &&
                 bags_within_limits(bags_of(part, password, length).get(), 0);
    }
    // Clears the errors that failed unpacking or decrypting left on OpenSSL's queue, so they are
    // not reported with a later call.
    detail::take_openssl_errors();
    return within;
}

} // namespace talvora::pki
