#pragma once

#include "talvora/pdf/signing/pdf_signature.hpp"
#include "talvora/pdf/signing/update_layout.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace talvora::pdf::signing {

// The placeholder for the signature, hexadecimal digits with their angle brackets, at the
// first attempt; it doubles whenever the signature does not fit.
inline constexpr std::uint32_t first_placeholder_with_timestamp = 16384;
inline constexpr std::uint32_t first_placeholder_without_timestamp = 8192;

// Signs PDF files for a batch: one signer, one timestamp authority (none for an empty URL),
// one set of texts and one digest.
class pdf_file_signer {
public:
    pdf_file_signer(signing_identity signer, std::wstring const& tsa_url,
                    std::optional<pki::certificate> tsa_client_certificate, signature_texts texts,
                    signature_digest digest = signature_digest::sha1);

    // Writes `output` as `input` followed by an update holding a new signature. The output
    // is written to a temporary file beside it and renamed into place only when complete
    // and on disk, so on any failure (or a kill) it keeps its old content, and the input is
    // never changed unless it is the output. Raises the reader's errors for files that
    // cannot be signed, the signature's and the authority's errors.
    void sign_file(std::filesystem::path const& input, std::filesystem::path const& output) const;

    bool timestamping_enabled() const noexcept { return authority_ != nullptr; }
    // The authority's client, for its session's settings; null without timestamping.
    pki::timestamp_client* authority() const noexcept { return authority_.get(); }

private:
    signing_identity signer_;
    std::unique_ptr<pki::timestamp_client> authority_;
    signature_texts texts_;
    signature_digest digest_;
};

// The placeholder's text for a signature: "<", its bytes as lower-case hexadecimal digits,
// "0" up to `placeholder_length` − 2 digits, ">".
std::string signature_contents(octet_buffer const& signature, std::uint32_t placeholder_length);

} // namespace talvora::pdf::signing
