#pragma once

#include "talvora/localisation/translate.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the user's certificate stores live: one folder per store under
// $TALVORA_STORE_DIR, else $XDG_DATA_HOME/talvora/stores (~/.local/share/talvora/stores).
// Certificates are DER files named by their upper-case SHA-1 thumbprint (".cer"); "My" also
// keeps the private keys (".key", encrypted) and friendly names (".name"); "CRL" keeps
// revocation lists (".crl").
namespace talvora::pki::store_folders {

std::filesystem::path root();

// The canonical spelling of a store name, compared without regard to case ("MY" is "My");
// empty for names that are not a store.
std::optional<std::wstring> canonical_name(std::wstring_view name);

// The folder of a canonical store name.
std::filesystem::path folder(std::wstring_view canonical);

// Trusted roots of the system, read-only, counted as part of "ROOT".
inline constexpr char const* system_bundle = "/etc/ssl/certs/ca-certificates.crt";

// Creates the folder of a store (private to the user) when it is missing; fails with
// `failure`, the folder named in the details.
void ensure(std::filesystem::path const& store_folder,
            localisation::catalogue_message const& failure);

} // namespace talvora::pki::store_folders
