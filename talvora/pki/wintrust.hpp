#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace talvora::pki {

// The code signature of a file F: a detached CMS signature in F + ".p7s" over the bytes
// of F, whose signer chains to the user's trusted certificates ("ROOT" with the system's
// roots, or "Trust", through "CA") and carries the code-signing usage.

// The extended key usage a code signature's signer must have.
inline constexpr char const* code_signing_usage = "1.3.6.1.5.5.7.3.3";

std::filesystem::path code_signature_file(std::filesystem::path const& file);

// True when the code signature holds. Otherwise false when `quiet`, else "Error verifying
// signature" with a code saying why: TRUST_E_NOSIGNATURE (none), TRUST_E_BAD_DIGEST (the
// file or the signature changed), CERT_E_UNTRUSTEDROOT / CERT_E_EXPIRED (the signer is not
// trusted), CERT_E_WRONG_USAGE (no code-signing usage).
bool verify_trust(std::filesystem::path const& file, bool quiet);
// The same for bytes of `file` already read: the code signature beside `file` must cover
// `content`.
bool verify_trust(std::filesystem::path const& file, std::span<std::uint8_t const> content,
                  bool quiet);

// Whether a plug-in file may be loaded: the publisher's approval, else a trusted code
// signature. Raises the code-signature failure.
bool accept_plugin(std::filesystem::path const& file);

} // namespace talvora::pki
