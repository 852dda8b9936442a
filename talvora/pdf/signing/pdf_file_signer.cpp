/*
 * Signs a PDF file by appending an incremental update that holds a detached signature. sign_file
 * reads the file's update basis and extras once, then copies the input into a replacement output
 * file while hashing it, so the file's own bytes are digested a single time. Each attempt builds
 * the update around a placeholder of a given length, continues a copy of the file digest over the
 * update's head and tail, and asks for a signature that fits. When it does not fit, the
 * placeholder doubles and the date is taken again. Only a fitting signature is written between
 * head and tail before the output is committed.
 */
#include "talvora/pdf/signing/pdf_file_signer.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pdf/file_source.hpp"
#include "talvora/pdf/scan.hpp"
#include "talvora/pdf/signing/document_extras.hpp"
#include "talvora/pdf/signing/pdf_date.hpp"

#include <chrono>
#include <fcntl.h>

namespace talvora::pdf::signing {
namespace {

constexpr localisation::catalogue_message error_copying{{.dormisk = 178}, L"Error copying files"};
constexpr localisation::catalogue_message file_changed{
    localisation::uncatalogued, L"The file changed while it was being signed."};

std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// Copies the input into the new output while hashing it: one pass over the file, which is
// read in chunks and never held whole.
signed_bytes_digest copy_and_hash(std::filesystem::path const& input, std::uint64_t expected_size,
                                  data::replacement_file& output, signature_digest digest) {
    signed_bytes_digest hashed{digest};
    std::uint64_t copied = 0;
    data::read_file_in_chunks(input, [&](std::span<std::uint8_t const> chunk) {
        hashed.add(chunk);
        output.write(chunk);
        copied += chunk.size();
    });
    // A size different from the one the reader saw means the file changed between reading its
    // structure and copying it, so the update's offsets would no longer match the copied bytes.
    if (copied != expected_size) {
        throw winapi_error{localisation::translate(file_changed), error_code::invalid_data};
    }
    return hashed;
}

} // namespace

std::string signature_contents(octet_buffer const& signature, std::uint32_t placeholder_length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string contents = "<";
    contents.reserve(placeholder_length);
    for (std::uint8_t const byte : signature.span()) {
        contents += digits[byte >> 4];
        contents += digits[byte & 0x0F];
    }
    // Pads with '0' so that the text, with both brackets, is exactly placeholder_length bytes. The
    // caller keeps the hex digits within that length by giving create_signature (placeholder - 2)
    // / 2 as its byte limit.
    contents.resize(placeholder_length - 1, '0');
    return contents + ">";
}

pdf_file_signer::pdf_file_signer(signing_identity signer, std::wstring const& tsa_url,
                                 std::optional<pki::certificate> tsa_client_certificate,
                                 signature_texts texts, signature_digest digest)
    : signer_{std::move(signer)}, authority_{tsa_url.empty()
                                                 ? nullptr
                                                 : std::make_unique<pki::timestamp_client>(
                                                       tsa_url, std::move(tsa_client_certificate))},
      texts_{std::move(texts)}, digest_{digest} {}

void pdf_file_signer::sign_file(std::filesystem::path const& input,
                                std::filesystem::path const& output) const {
    update_inputs in;
    {
        file_source const source{input};
        in.basis = read_update_basis(source);
        in.extras = read_document_extras(source, in.basis);
        in.file_size = source.size();
    }
    in.texts = texts_;
    data::replacement_file signed_file{output, error_copying};
    signed_bytes_digest const file_digest =
        copy_and_hash(input, in.file_size, signed_file, digest_);

    std::uint32_t placeholder = timestamping_enabled() ? first_placeholder_with_timestamp
                                                       : first_placeholder_without_timestamp;
    while (true) {
        in.date = pdf_date(std::chrono::system_clock::now());
        update_parts const parts = build_update(in, placeholder);
        // Each attempt starts from a copy of the file digest, so only its own head and tail are
        // hashed again.
        signed_bytes_digest whole{file_digest};
        whole.add(parts.head);
        whole.add(parts.tail);
        auto const signature = create_signature(signer_, digest_, whole.finish(), authority_.get(),
                                                (placeholder - 2) / 2);
        if (signature) {
            signed_file.write(bytes_of(parts.head));
            signed_file.write(bytes_of(signature_contents(*signature, placeholder)));
            signed_file.write(bytes_of(parts.tail));
            signed_file.commit();
            return;
        }
        // The signature did not fit. The placeholder doubles, for example from 16384 to 32768, and
        // the update is rebuilt, because the offsets in /ByteRange and the cross-reference section
        // depend on the placeholder's length.
        placeholder *= 2;
    }
}

} // namespace talvora::pdf::signing
