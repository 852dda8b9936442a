#pragma once

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/octet_buffer.hpp"

#include <span>

// The PUBLICKEYBLOB layout in which public keys travel between contexts and are stored:
//
//   BLOBHEADER  bType = 0x06, bVersion = 0x02, reserved = 0 (2 bytes),
//               aiKeyAlg = CALG_RSA_SIGN 0x00002400 (4 bytes, little-endian)
//   RSAPUBKEY   magic "RSA1", bitlen (4 bytes LE), pubexp (4 bytes LE)
//   modulus     bitlen / 8 bytes, least significant byte first
namespace talvora::pki {

// Raises winapi_error with `message` when the key is not RSA or does not fit the layout.
octet_buffer encode_public_key_blob(EVP_PKEY const& key,
                                    localisation::catalogue_message const& message);

// Raises winapi_error with `message` and NTE_BAD_DATA for a blob that is not one RSA public
// key in the layout above.
detail::evp_pkey_ptr decode_public_key_blob(std::span<std::uint8_t const> blob,
                                            localisation::catalogue_message const& message);

} // namespace talvora::pki
