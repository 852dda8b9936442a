/*
 * Converts RSA public keys to and from the little-endian PUBLICKEYBLOB layout. Encoding reads the
 * modulus and exponent from the key and writes the 20-byte header, followed by the modulus padded
 * to bitlen / 8 bytes. Decoding checks the header fields and the exact length before building a
 * public-only key through OpenSSL's parameter builder. Both raise winapi_error with the caller's
 * message.
 */
#include "talvora/pki/public_key_blob.hpp"

#include "talvora/detail/openssl_bn_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_param_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"

#include <algorithm>
#include <vector>

#include <openssl/core_names.h>

namespace talvora::pki {
namespace {

constexpr std::uint8_t public_key_blob_type = 0x06;
constexpr std::uint8_t blob_version = 0x02;
constexpr std::uint32_t calg_rsa_sign = 0x00002400;
constexpr std::uint32_t rsa1_magic = 0x31415352; // "RSA1"
constexpr std::size_t header_size = 20;
constexpr std::size_t max_modulus_bits = 16384;

// Writes the lowest byte first: 0x00002400 becomes 00 24 00 00.
void put_le32(octet_buffer& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Needs four bytes; callers first check that the blob is at least header_size long.
std::uint32_t get_le32(std::span<std::uint8_t const> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The caller owns the returned number. A key without the parameter fails with NTE_BAD_KEY.
detail::bignum_ptr rsa_parameter(EVP_PKEY const& key, char const* name,
                                 localisation::catalogue_message const& message) {
    BIGNUM* value = nullptr;
    detail::check_openssl(EVP_PKEY_get_bn_param(&key, name, &value), message,
                          error_code::nte_bad_key);
    return detail::bignum_ptr{value};
}

} // namespace

octet_buffer encode_public_key_blob(EVP_PKEY const& key,
                                    localisation::catalogue_message const& message) {
    if (EVP_PKEY_get_base_id(&key) != EVP_PKEY_RSA) {
        throw winapi_error{localisation::translate(message), error_code::nte_bad_key};
    }
    auto const modulus = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_N, message);
    auto const exponent = rsa_parameter(key, OSSL_PKEY_PARAM_RSA_E, message);
    auto const bits = static_cast<std::uint32_t>(EVP_PKEY_get_bits(&key));
    // The header holds the exponent in 4 bytes and the modulus length in whole bytes, so a wider
    // exponent, or a bit length not divisible by 8, cannot be written.
    if (BN_num_bits(exponent.get()) > 32 || bits % 8 != 0) {
        throw winapi_error{localisation::translate(message), error_code::nte_bad_key};
    }

    octet_buffer blob;
    // A 2048-bit key gives 20 + 256 = 276 bytes.
    blob.reserve(header_size + bits / 8);
    blob.push_back(public_key_blob_type);
    blob.push_back(blob_version);
    blob.push_back(0);
    blob.push_back(0);
    put_le32(blob, calg_rsa_sign);
    put_le32(blob, rsa1_magic);
    put_le32(blob, bits);
    // The conversion is exact, because the exponent was checked to fit in 32 bits.
    put_le32(blob, static_cast<std::uint32_t>(BN_get_word(exponent.get())));
    std::vector<std::uint8_t> little_endian(bits / 8);
    // Pads the modulus with zero bytes at its most significant end up to bits / 8 bytes; a modulus
    // that does not fit makes the call fail.
    detail::check_openssl(
        BN_bn2lebinpad(modulus.get(), little_endian.data(), static_cast<int>(little_endian.size())),
        message, error_code::nte_bad_key);
    blob.append(little_endian);
    return blob;
}

detail::evp_pkey_ptr decode_public_key_blob(std::span<std::uint8_t const> blob,
                                            localisation::catalogue_message const& message) {
    auto const bad_blob = [&message] {
        return winapi_error{localisation::translate(message), error_code::nte_bad_data};
    };
    if (blob.size() < header_size || blob[0] != public_key_blob_type || blob[1] != blob_version ||
        get_le32(blob.subspan(4)) != calg_rsa_sign || get_le32(blob.subspan(8)) != rsa1_magic) {
        throw bad_blob();
    }
    std::uint32_t const bits = get_le32(blob.subspan(12));
    std::uint32_t const exponent = get_le32(blob.subspan(16));
    // The length must match the bit length exactly: bits = 2048 needs 20 + 256 = 276 bytes. Bit
    // lengths above 16384 are refused before any number is built.
    if (bits == 0 || bits % 8 != 0 || bits > max_modulus_bits ||
        blob.size() != header_size + bits / 8 || exponent == 0) {
        throw bad_blob();
    }
    auto const modulus_bytes = blob.subspan(header_size);
    detail::bignum_ptr const modulus{
        BN_lebin2bn(modulus_bytes.data(), static_cast<int>(modulus_bytes.size()), nullptr)};
    detail::bignum_ptr const e{BN_new()};
    // A null from BN_lebin2bn or BN_new is reported as out of memory.
    if (!modulus || !e || BN_set_word(e.get(), exponent) != 1) {
        detail::raise_openssl_error(message, error_code::nte_no_memory);
    }

    detail::param_bld_ptr const builder{detail::check_openssl(OSSL_PARAM_BLD_new(), message)};
    detail::check_openssl(
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()), message);
    detail::check_openssl(OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()),
                          message);
    detail::params_ptr const params{
        detail::check_openssl(OSSL_PARAM_BLD_to_param(builder.get()), message)};
    detail::evp_pkey_ctx_ptr const context{
        detail::check_openssl(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), message)};
    detail::check_openssl(EVP_PKEY_fromdata_init(context.get()), message);
    EVP_PKEY* key = nullptr;
    // Only the public-key part is selected, so the result holds n and e and no private values. If
    // OpenSSL refuses the numbers, the error is reported as bad data.
    detail::check_openssl(EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()),
                          message, error_code::nte_bad_data);
    return detail::evp_pkey_ptr{key};
}

} // namespace talvora::pki
