#include "talvora/pki/utils/archive_timestamper.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/pki/utils/document_hash.hpp"

#include <algorithm>

namespace talvora::pki {
namespace {

// Copies the reply into the entry as it arrives, one chunk at a time.
void copy_reply(data::http::result_stream& reply, data::archive_entry_output& entry) {
    auto chunk = octet_buffer::of_size(data::max_read_chunk);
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
                                         std::optional<certificate> client_certificate)
    : client_{std::make_shared<timestamp_client>(tsa_url, std::move(client_certificate))} {}

void archive_timestamper::operator()(std::filesystem::path const& document) const {
    std::wstring const name =
        data::document_name(document) + std::wstring{data::timestamp_extension};
    auto const context = acquire();
    auto reply =
        client_->request_timestamp(hash_document(context, hash_algorithm::sha1, document), context);

    data::archive evidence{data::archive_path_for(document), true};
    auto entry = evidence.create_entry(name);
    copy_reply(reply, entry);
    evidence.commit();
}

void sign_and_timestamp_into_archive(csp const& context, std::wstring const& owner,
                                     octet_buffer const& certificate,
                                     timestamp_client const& client,
                                     std::filesystem::path const& document,
                                     std::span<std::uint8_t const> metadata) {
    std::wstring const name = data::document_name(document);
    auto const signature = sign(hash_document(context, hash_algorithm::sha1, document, metadata));
    auto const block = data::length_prefixed_pair(metadata, signature.span());
    auto reply = client.request_timestamp(
        hash_document(context, hash_algorithm::sha1, document, block.span()), context);

    data::archive evidence{data::archive_path_for(document), true};
    auto stamped =
        evidence.create_entry(data::entry_name(owner, name, data::signature_timestamp_extension));
    stamped.write(data::length_prefix(block.size()));
    stamped.write(block.span());
    copy_reply(reply, stamped);

    evidence.create_entry(owner + std::wstring{data::certificate_extension})
        .write(certificate.span());

    auto reversed = signature;
    std::ranges::reverse(reversed);
    evidence.create_entry(data::entry_name(owner, name, data::pkcs1_signature_extension))
        .write(reversed.span());
    evidence.commit();
}

} // namespace talvora::pki
