#pragma once

#include "talvora/pdf/checking/byte_range_check.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace talvora::pdf::checking {

// At most this many signatures of a file are checked (each one reads the file once); the
// others are listed unchecked.
inline constexpr std::size_t max_checked_signatures = 64;

// One signature of a PDF file.
struct pdf_signature_verification {
    std::string field_name;
    std::string sub_filter;
    byte_range_verdict byte_range;
    std::string digest; // the signer's digest algorithm; empty when unknown
    // Valid when the byte range is sound and the signature holds over it; knows its signer
    // and whether the signer is trusted.
    std::shared_ptr<pki::signature_verification_result> signature;
    std::shared_ptr<pki::timestamp_verification_result> timestamp; // null without a token

    // True when the signature covers the file to its last byte.
    bool covers(std::uint64_t file_size) const {
        return byte_range.sound && byte_range.covered_end == file_size;
    }
};

// Everything checked about the signatures of one PDF file. `structure` is valid when the
// file could be read as PDF; otherwise it says why not and no signature is listed.
struct pdf_verification {
    pki::verification_result structure;
    std::uint64_t file_size = 0;
    // In the order of the revisions they sign (by the end of their byte ranges).
    std::vector<pdf_signature_verification> signatures;

    // The end of the last revision a sound signature covers; 0 when none does.
    std::uint64_t signed_size() const;
    // True when a sound signature exists and bytes follow the last revision one covers.
    bool changed_after_signing() const;
};

// Checks every signature of the PDF file `path`. A file that cannot be opened raises; one
// that is not a readable PDF file comes back with `structure` not valid.
pdf_verification verify_pdf_signatures(std::filesystem::path const& path);
pdf_verification verify_pdf_signatures(byte_source const& source);

} // namespace talvora::pdf::checking
