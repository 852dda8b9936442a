/*
 * Builds evidence for verification tests: hashes and signatures through the archive operations
 * themselves, timestamp replies from the test TSA for a SHA-1 request built here, and raw entries
 * of any content. sign_and_timestamp_document writes the signed-and-timestamped layout entry by
 * entry, so verification can be tested with any reply status and generation time.
 */
#include "pki/utils/evidence.hpp"

#include "support/temp_folder.hpp"
#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/pki/utils/archive_signer.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <array>

namespace talvora::testing {
namespace {

std::string content_of(std::filesystem::path const& document) {
    return read_file(document);
}

std::wstring name_of(std::filesystem::path const& document) {
    return utils::utf8_to_wide(document.filename().string());
}

} // namespace

std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// Appends .talvora to the whole path, so report.pdf gets report.pdf.talvora beside it.
std::filesystem::path archive_of(std::filesystem::path const& document) {
    auto path = document;
    path += ".talvora";
    return path;
}

void add_entry(std::filesystem::path const& archive, std::wstring const& name,
               std::span<std::uint8_t const> content) {
    // Each entry is committed on its own, so calls in sequence add entries in call order.
    data::archive target{archive, true};
    target.create_entry(name).write(content);
    target.commit();
}

void hash_document(std::filesystem::path const& document, std::string_view metadata) {
    pki::hash_into_archive(pki::acquire(), document, bytes_of(metadata));
}

void sign_document(std::filesystem::path const& document, issued const& signer,
                   std::string_view metadata) {
    pki::sign_into_archive(signing_context(signer), signer.cert.name(pki::name_kind::email),
                           signer.cert.encoded(), document, bytes_of(metadata));
}

// The request is built as a client would: a SHA-1 imprint of data with a fixed nonce, then handed
// to make_tsa_reply to be answered as `answer` says.
octet_buffer reply_for(std::string const& data, tsa_answer answer,
                       std::optional<clock_time> generated) {
    auto const h = pki::sha1_hash(pki::acquire());
    pki::add(h, bytes_of(data));
    std::array<std::uint32_t, 6> const sha1{1, 3, 14, 3, 2, 26};
    std::array<std::uint8_t, 8> const nonce{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    auto const request = asn1::build_time_stamp_req(sha1, pki::value(h).span(), nonce, true);
    return octet_buffer{make_tsa_reply(std::string{request.as_chars()}, answer, generated)};
}

void timestamp_document(std::filesystem::path const& document, tsa_answer answer) {
    add_entry(archive_of(document), name_of(document) + L".tvatsp",
              reply_for(content_of(document), answer).span());
}

octet_buffer signature_of(std::string const& content, issued const& signer,
                          std::string_view metadata) {
    // Content first, then metadata, in one SHA-1 hash under the signer's context, the order the
    // archive signer covers them in.
    auto const h = pki::sha1_hash(signing_context(signer));
    pki::add(h, bytes_of(content));
    pki::add(h, bytes_of(metadata));
    return pki::sign(h);
}

void sign_and_timestamp_document(std::filesystem::path const& document, issued const& signer,
                                 std::string_view metadata, tsa_answer answer,
                                 std::optional<clock_time> generated) {
    std::string const content = content_of(document);
    auto const signature = signature_of(content, signer, metadata);
    // B pairs the metadata with the signature as signature_of returns it, and the timestamp is
    // made over the content followed by B.
    auto const block = data::length_prefixed_pair(bytes_of(metadata), signature.span());
    auto const reply = reply_for(content + std::string{block.as_chars()}, answer, generated);
    auto const owner = signer.cert.name(pki::name_kind::email);
    // tvap1s takes the signature reversed, the big-endian form.
    std::vector<std::uint8_t> reversed(signature.begin(), signature.end());
    std::ranges::reverse(reversed);

    // All three entries are written before a single commit.
    data::archive target{archive_of(document), true};
    target.create_entry(owner + L"." + name_of(document) + L".tvasigtsp")
        .write(data::length_prefixed_pair(block.span(), reply.span()).span());
    target.create_entry(owner + L".cer").write(signer.cert.encoded().span());
    target.create_entry(owner + L"." + name_of(document) + L".tvap1s").write(reversed);
    target.commit();
}

} // namespace talvora::testing
