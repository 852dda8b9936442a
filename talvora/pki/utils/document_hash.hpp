#pragma once

#include "talvora/pki/csp.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace talvora::pki {

// A hash of the document's bytes followed by `metadata`. The document is streamed through
// the hash in chunks of at most 32768 bytes; it is never loaded whole. Fails with the
// errors of opening and reading the file and of the hash.
hash hash_document(csp const& context, hash_algorithm algorithm,
                   std::filesystem::path const& document,
                   std::span<std::uint8_t const> metadata = {});

} // namespace talvora::pki
