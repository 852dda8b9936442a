/*
 * Stores a document's SHA-1 hash, taken over the document's bytes followed by its metadata, as one
 * entry of the archive for that document. The archive is opened writable, on its own or joined to
 * a commit group, and the entry is written as a length-prefixed pair of metadata and digest.
 * commit is then called whether or not a group is given.
 */
#include "talvora/pki/utils/archive_hasher.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/pki/utils/document_hash.hpp"

namespace talvora::pki {

void hash_into_archive(csp const& context, std::filesystem::path const& document,
                       std::span<std::uint8_t const> metadata, data::archive_commit_group* group) {
    std::wstring const name =
        data::entry_name(data::hash_owner(), data::document_name(document), data::hash_extension);
    // The digest is computed before the archive is opened, so a hashing failure leaves the archive
    // untouched.
    octet_buffer const digest =
        value(hash_document(context, hash_algorithm::sha1, document, metadata));

    auto const path = data::archive_path_for(document);
    data::archive target =
        group != nullptr ? data::archive{path, true, *group} : data::archive{path, true};
    auto entry = target.create_entry(name);
    data::write_length_prefixed_pair([&entry](auto bytes) { entry.write(bytes); }, metadata,
                                     digest.span());
    target.commit();
}

} // namespace talvora::pki
