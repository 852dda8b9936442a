/*
 * Writes timestamp evidence for documents into their evidence archives. Each document is hashed
 * with SHA-1 in chunks, the hash goes to the timestamp authority, and the authority's reply is
 * streamed into a new archive entry. sign_and_timestamp also signs the document and its metadata
 * first, then timestamps the document together with that signature. It then adds the signer's
 * certificate and the byte-reversed signature as further entries. In both paths every entry
 * becomes part of the archive only at commit, which is the last step.
 */
#include "talvora/data/archive_timestamper.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/length_prefixed_pair.hpp"

#include <algorithm>

namespace talvora::data {
namespace {

void add_document(pki::hash const& h, std::filesystem::path const& document) {
    read_file_in_chunks(document,
                        [&h](std::span<std::uint8_t const> chunk) { pki::add(h, chunk); });
}

// Copies the reply into the entry as it arrives, one chunk at a time.
void copy_reply(data::http::result_stream& reply, archive_entry_output& entry) {
    // An empty chunk after a read marks the end of the reply; each non-empty one is written before
    // the next read.
    auto chunk = octet_buffer::of_size(max_read_chunk);
    while (true) {
        reply.read(chunk);
        if (chunk.empty()) {
            return;
        }
        entry.write(chunk.span());
    }
}

} // namespace

archive_timestamper::archive_timestamper(std::wstring_view tsa_url,
                                         std::optional<pki::certificate> client_certificate)
    : client_{std::make_shared<pki::timestamp_client>(tsa_url, std::move(client_certificate))} {}

void archive_timestamper::operator()(std::filesystem::path const& document) const {
    // The plain timestamp entry carries no owner: for "report.pdf" it is "report.pdf.tvatsp".
    std::wstring const name = document_name(document) + std::wstring{timestamp_extension};
    auto const context = pki::acquire();
    auto const h = pki::sha1_hash(context);
    add_document(h, document);
    auto reply = client_->request_timestamp(h, context);

    // The request is made before the archive is opened, so a failed request leaves no archive work
    // behind; the reply itself is read while the entry is written.
    archive evidence{archive_path_for(document), true};
    auto entry = evidence.create_entry(name);
    copy_reply(reply, entry);
    evidence.commit();
}

void sign_and_timestamp(pki::certificate const& signer, pki::csp const& context,
                        octet_buffer const& metadata, pki::timestamp_client const& client,
                        std::filesystem::path const& document) {
    std::wstring const owner = signer.name(pki::name_kind::email);
    std::wstring const name = document_name(document);

    // Two separate hashes are needed: the signed one covers the document and metadata, while the
    // stamped one covers the document and the finished signature block.
    auto const signed_hash = pki::sha1_hash(context);
    add_document(signed_hash, document);
    // With empty metadata the signature covers the document alone, but the block below still pairs
    // an empty M with S.
    if (!metadata.empty()) {
        pki::add(signed_hash, metadata.span());
    }
    auto const signature = pki::sign(signed_hash);
    auto const block = length_prefixed_pair(metadata.span(), signature.span());

    auto const stamped_hash = pki::sha1_hash(context);
    add_document(stamped_hash, document);
    // The stamped hash ends with the whole block, so the timestamp also vouches for the metadata
    // and signature it pairs.
    pki::add(stamped_hash, block.span());
    auto reply = client.request_timestamp(stamped_hash, context);

    archive evidence{archive_path_for(document), true};
    auto stamped = evidence.create_entry(entry_name(owner, name, signature_timestamp_extension));
    // The entry starts with the block's length prefix, so the reply that follows the block can be
    // found without knowing its size.
    auto const prefix = length_prefix(block.size());
    stamped.write(prefix);
    stamped.write(block.span());
    copy_reply(reply, stamped);

    // The certificate entry is named after the owner only (O + ".cer"), so every document of a
    // batch gets an entry with the same name and content.
    auto cert = evidence.create_entry(owner + std::wstring{certificate_extension});
    cert.write(signer.encoded().span());

    // A copy is reversed so that `signature`, already inside `block`, stays as it was.
    auto reversed = signature.clone();
    std::ranges::reverse(reversed);
    auto pkcs1 = evidence.create_entry(entry_name(owner, name, pkcs1_signature_extension));
    pkcs1.write(reversed.span());
    evidence.commit();
}

} // namespace talvora::data
