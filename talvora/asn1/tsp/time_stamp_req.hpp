#pragma once

#include "talvora/octet_buffer.hpp"

#include <cstdint>
#include <span>

namespace talvora::asn1 {

// TimeStampReq ::= SEQUENCE  {
//      version                      INTEGER  { v1(1) },
//      messageImprint               MessageImprint,
//      reqPolicy                    TSAPolicyId              OPTIONAL,
//      nonce                        INTEGER                  OPTIONAL,
//      certReq                      BOOLEAN                  DEFAULT FALSE,
//      extensions                   [0] IMPLICIT Extensions  OPTIONAL  }
//
// MessageImprint ::= SEQUENCE  {
//      hashAlgorithm                AlgorithmIdentifier,    -- parameters NULL
//      hashedMessage                OCTET STRING  }
//
// The DER request for a digest. reqPolicy and extensions are never sent; the nonce is sent
// when `nonce` is not empty and certReq when `cert_req` is true. The nonce octets are written
// as a non-negative INTEGER in its minimal form: leading zero octets are dropped and a zero
// octet is put in front of a first octet with bit 8 set, so any random octets make a request
// that DER decoders accept. A SHA-1 request with certReq and an 8-octet nonce whose first
// octet is 01 to 7F is 30 33 followed by 51 octets.
octet_buffer build_time_stamp_req(std::span<std::uint32_t const> digest_algorithm,
                                  std::span<std::uint8_t const> digest,
                                  std::span<std::uint8_t const> nonce, bool cert_req);

} // namespace talvora::asn1
