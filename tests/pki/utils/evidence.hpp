#pragma once

#include "support/openssl_tsa.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/octet_buffer.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Evidence about documents for verification and merging tests: hashes and signatures
// written by the archive operations, timestamp replies made by openssl or by OpenSSL's
// responder in any status, entries of any content.
namespace talvora::testing {

std::span<std::uint8_t const> bytes_of(std::string_view text);

std::filesystem::path archive_of(std::filesystem::path const& document);

void add_entry(std::filesystem::path const& archive, std::wstring const& name,
               std::span<std::uint8_t const> content);

void hash_document(std::filesystem::path const& document, std::string_view metadata = {});
void sign_document(std::filesystem::path const& document, issued const& signer,
                   std::string_view metadata = {});

// A reply for SHA-1(data) from the test TSA with the given answer, made at `generated`
// (default: now).
octet_buffer reply_for(std::string const& data, tsa_answer answer = tsa_answer::grant,
                       std::optional<clock_time> generated = std::nullopt);

// Adds N + ".tvatsp" with a reply for SHA-1 of the document's current content.
void timestamp_document(std::filesystem::path const& document,
                        tsa_answer answer = tsa_answer::grant);

// Adds O.N.tvasigtsp, O.cer and O.N.tvap1s as signing and timestamping does.
void sign_and_timestamp_document(std::filesystem::path const& document, issued const& signer,
                                 std::string_view metadata = {},
                                 tsa_answer answer = tsa_answer::grant,
                                 std::optional<clock_time> generated = std::nullopt);

// The signature (least significant byte first) of SHA-1(content, metadata) by `signer`.
octet_buffer signature_of(std::string const& content, issued const& signer,
                          std::string_view metadata = {});

} // namespace talvora::testing
