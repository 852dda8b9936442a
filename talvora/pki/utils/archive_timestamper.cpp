/*
 * Stores timestamp authority replies in documents' archives. archive_timestamper asks for a
 * timestamp of a document's hash and writes the reply. sign_and_timestamp_into_archive first signs
 * the document plus metadata, then timestamps the signed block. Both commit the reply before
 * raising a refusal, so a refused reply stays on disk. Granted replies of archive_timestamper
 * share one commit group; every other write commits on its own.
 */
#include "talvora/pki/utils/archive_timestamper.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/pki/tsp.hpp"
#include "talvora/pki/utils/document_hash.hpp"

#include <algorithm>

namespace talvora::pki {

archive_timestamper::archive_timestamper(std::wstring_view tsa_url,
                                         std::optional<certificate> client_certificate)
    : client_{std::make_shared<timestamp_client>(tsa_url, std::move(client_certificate))},
      group_{std::make_shared<data::archive_commit_group>()} {}

void archive_timestamper::operator()(std::filesystem::path const& document) const {
    std::wstring const name =
        data::document_name(document) + std::wstring{data::timestamp_extension};
    auto const context = acquire();
    // No metadata is passed, so the imprint covers only the document's bytes.
    auto const reply =
        client_->request_timestamp(hash_document(context, hash_algorithm::sha1, document), context);

    // A refusal fails the document now, so its archive must be in place by then.
    bool const granted = reply.status == 0;
    auto const path = data::archive_path_for(document);
    data::archive evidence =
        granted ? data::archive{path, true, *group_} : data::archive{path, true};
    evidence.create_entry(name).write(reply.octets.span());
    evidence.commit();
    tsp::require_granted(reply);
}

void sign_and_timestamp_into_archive(csp const& context, std::wstring const& owner,
                                     octet_buffer const& certificate,
                                     timestamp_client const& client,
                                     std::filesystem::path const& document,
                                     std::span<std::uint8_t const> metadata) {
    std::wstring const name = data::document_name(document);
    auto const signature = sign(hash_document(context, hash_algorithm::sha1, document, metadata));
    auto const block = data::length_prefixed_pair(metadata, signature.span());
    // The timestamp covers the document's bytes followed by the whole block, so it binds the
    // metadata and the signature as well.
    auto const reply = client.request_timestamp(
        hash_document(context, hash_algorithm::sha1, document, block.span()), context);

    data::archive evidence{data::archive_path_for(document), true};
    auto stamped =
        evidence.create_entry(data::entry_name(owner, name, data::signature_timestamp_extension));
    // The entry reads as prefix, block, reply: with a 300-byte block, it holds the length prefix
    // for 300, then those 300 bytes, then the reply with no prefix up to the entry's end.
    stamped.write(data::length_prefix(block.size()));
    stamped.write(block.span());
    stamped.write(reply.octets.span());

    evidence.create_entry(owner + std::wstring{data::certificate_extension})
        .write(certificate.span());

    // The reversal works on a copy because signature is const.
    auto reversed = signature;
    std::ranges::reverse(reversed);
    evidence.create_entry(data::entry_name(owner, name, data::pkcs1_signature_extension))
        .write(reversed.span());
    evidence.commit();
    tsp::require_granted(reply);
}

} // namespace talvora::pki
