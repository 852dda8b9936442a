#pragma once

#include "support/test_pki.hpp"

#include <filesystem>
#include <string>
#include <string_view>

// Approvals of plug-in files made with the openssl tool, independently of the code under
// test: publisher signature files made with the development publisher's key that the
// repository keeps for tests, and detached code signatures.
namespace talvora::testing {

// The development publisher's certificate (the one built into test builds) and its key.
issued const& development_publisher();

// The content of a publisher signature file over `content` followed by `metadata`: the
// metadata's length in eight hexadecimal digits, the metadata, then the signature least
// significant byte first. `scratch` is a folder for the tool's files.
std::string publisher_signature(std::filesystem::path const& scratch, std::string_view content,
                                std::string_view metadata = {});

// Writes file + ".p7s": a detached CMS signature of the file's bytes by `signer`, carrying
// the test hierarchy's intermediate certificate.
void write_code_signature(std::filesystem::path const& file, issued const& signer,
                          std::filesystem::path const& scratch);

// What `openssl dgst -sha1 -verify` says of the approval file of `file` (file + ".tvasig",
// "00000000" then the signature least significant byte first) checked with the development
// publisher's public key: "Verified OK" when it holds.
std::string openssl_verdict_on_approval(std::filesystem::path const& file,
                                        std::filesystem::path const& scratch);

} // namespace talvora::testing
