#pragma once

#include "talvora/utils/secret_buffer.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the certificate import dialog does, without a display.
namespace talvora::gui {

// What a file to import holds, told by its name: PKCS#12 (.p12, .pfx), a revocation list
// (.crl), else certificates (PEM or DER).
enum class import_kind { pkcs12, revocation_list, certificates };
import_kind import_kind_of(std::filesystem::path const& file);

// Why a new passphrase for an imported key cannot be taken: empty, or not typed the same
// twice; nothing when it can.
std::optional<std::wstring> new_passphrase_problem(utils::secret_buffer const& passphrase,
                                                   utils::secret_buffer const& confirmation);

// Imports `file` with the core's import functions: a PKCS#12 file with its `password`, its
// key kept under `key_passphrase`; certificates into `store`; a revocation list into "CRL".
// Returns the display names of the certificates imported (none for a revocation list).
// Raises as the core's import functions do.
std::vector<std::wstring> import_file(std::filesystem::path const& file, import_kind kind,
                                      std::wstring const& store,
                                      utils::secret_buffer const& password,
                                      utils::secret_buffer const& key_passphrase);

} // namespace talvora::gui
