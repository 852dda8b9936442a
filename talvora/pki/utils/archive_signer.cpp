/*
 * Hashes a document with its metadata, signs the hash, and writes the signature, the signer's
 * certificate and a byte-reversed copy of the signature into the document's archive in one commit.
 * sign_into_archive is document_signature followed by write_signature. Callers that sign
 * elsewhere, such as a batch's worker threads, call the two separately and pass the signature
 * along.
 */
#include "talvora/pki/utils/archive_signer.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/pki/utils/document_hash.hpp"

#include <algorithm>

namespace talvora::pki {

octet_buffer document_signature(csp const& context, std::filesystem::path const& document,
                                std::span<std::uint8_t const> metadata) {
    // Each call makes its own signer, so concurrent calls share no signer state.
    hash_signer signer;
    return document_signature(signer, context, document, metadata);
}

octet_buffer document_signature(hash_signer& signer, csp const& context,
                                std::filesystem::path const& document,
                                std::span<std::uint8_t const> metadata) {
    return signer.sign(hash_document(context, hash_algorithm::sha1, document, metadata));
}

void sign_into_archive(csp const& context, std::wstring const& owner,
                       octet_buffer const& certificate, std::filesystem::path const& document,
                       std::span<std::uint8_t const> metadata, data::archive_commit_group* group) {
    write_signature(owner, certificate, document, metadata,
                    document_signature(context, document, metadata), group);
}

void write_signature(std::wstring const& owner, octet_buffer const& certificate,
                     std::filesystem::path const& document, std::span<std::uint8_t const> metadata,
                     octet_buffer signature, data::archive_commit_group* group) {
    std::wstring const name = data::document_name(document);

    auto const path = data::archive_path_for(document);
    // Without a group, the archive stands alone and its commit puts it in place at once. With a
    // group, the archive is built on that group.
    data::archive target =
        group != nullptr ? data::archive{path, true, *group} : data::archive{path, true};
    auto signature_entry =
        target.create_entry(data::entry_name(owner, name, data::signature_extension));
    data::write_length_prefixed_pair([&](auto bytes) { signature_entry.write(bytes); }, metadata,
                                     signature.span());
    target.create_entry(owner + std::wstring{data::certificate_extension})
        .write(certificate.span());
    // The signature is reversed in place only after the pair entry above was written in sign's
    // order. The parameter is taken by value, so the caller's buffer is not touched.
    std::ranges::reverse(signature);
    target.create_entry(data::entry_name(owner, name, data::pkcs1_signature_extension))
        .write(signature.span());
    target.commit();
}

} // namespace talvora::pki
