/*
 * Streams a file's bytes into a hash made from the given context, then appends optional metadata.
 */
#include "talvora/pki/utils/document_hash.hpp"

#include "talvora/data/file.hpp"

namespace talvora::pki {

hash hash_document(csp const& context, hash_algorithm algorithm,
                   std::filesystem::path const& document, std::span<std::uint8_t const> metadata) {
    hash h = create_hash(context, algorithm);
    data::read_file_in_chunks(document,
                              [&h](std::span<std::uint8_t const> chunk) { add(h, chunk); });
    // Empty metadata is skipped, so the result is the hash of the file alone.
    if (!metadata.empty()) {
        add(h, metadata);
    }
    return h;
}

} // namespace talvora::pki
