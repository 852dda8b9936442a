#pragma once

#include "talvora/pki/certificate.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

// The publisher's approval of plug-ins: a signature file F + ".tvasig" beside a file F,
//   8 upper-case hex digits  length L of the metadata
//   L bytes                  metadata (normally none)
//   the rest                 RSA PKCS#1 v1.5 signature, least significant byte first,
//                            over SHA-1(bytes of F, then the metadata)
// made with the key of the publisher certificate built into the programs.
namespace talvora::pki::publisher_auth {

// The publisher certificate chosen when the programs were built (DER).
std::span<std::uint8_t const> built_in_certificate_der();
certificate built_in_certificate();

// The name of the signature file of `file`.
std::filesystem::path signature_file(std::filesystem::path const& file);

// True when the signature file proves `file` against the built-in certificate. Otherwise
// false, or, with `raise`, a winapi_error whose message is the path and whose code is 577.
bool authenticate(std::filesystem::path const& file, bool raise);
// The same for bytes of `file` already read (a plug-in copied once into memory, so that the
// bytes proved are the bytes loaded): the signature file beside `file` must prove `content`.
bool authenticate(std::filesystem::path const& file, std::span<std::uint8_t const> content,
                  bool raise);

} // namespace talvora::pki::publisher_auth
