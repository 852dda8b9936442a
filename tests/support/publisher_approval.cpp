/*
 * Makes approval and signature files for plug-in tests by running the openssl tool over files
 * written to a scratch folder. development_publisher loads the fixture key once and pairs it with
 * the built-in certificate. publisher_signature signs with that same key file and lays out the
 * signature-file format around the result. write_code_signature writes a detached CMS signature
 * beside a file. openssl_verdict_on_approval undoes the approval file's layout and has openssl
 * verify it with the publisher's public key.
 */
#include "support/publisher_approval.hpp"

#include "support/command.hpp"
#include "support/openssl_tsa.hpp"
#include "support/temp_folder.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/wintrust.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <openssl/pem.h>

namespace talvora::testing {
namespace {

// The fixture folder comes from the TALVORA_TEST_FIXTURES build definition.
std::filesystem::path const fixtures{TALVORA_TEST_FIXTURES};

void write_text(std::filesystem::path const& file, std::string_view text) {
    std::ofstream out{file, std::ios::binary};
    out << text;
    // Checked after writing, so a write error throws instead of leaving a short file for openssl
    // to sign.
    if (!out.good()) {
        throw std::runtime_error{"cannot write " + file.string()};
    }
}

void run_or_fail(std::string const& command) {
    if (run_quietly(command) != 0) {
        throw std::runtime_error{"failed: " + command};
    }
}

} // namespace

issued const& development_publisher() {
    // Built on the first call and kept for the life of the process. If reading the key throws, the
    // static stays uninitialised, and a later call tries again.
    static issued const publisher = [] {
        detail::bio_ptr const file{
            BIO_new_file((fixtures / "development-publisher.key").c_str(), "r")};
        key_ptr key{PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free};
        if (!key) {
            throw std::runtime_error{"cannot read the development publisher's key"};
        }
        return issued{pki::publisher_auth::built_in_certificate(), std::move(key)};
    }();
    return publisher;
}

std::string publisher_signature(std::filesystem::path const& scratch, std::string_view content,
                                std::string_view metadata) {
    auto const signed_bytes = scratch / "signed-bytes";
    write_text(signed_bytes, std::string{content} + std::string{metadata});
    run_or_fail("openssl dgst -sha1 -sign " +
                shell_quote((fixtures / "development-publisher.key").string()) + " -out " +
                shell_quote((scratch / "signature.be").string()) + " " +
                shell_quote(signed_bytes.string()));
    std::string signature = read_file(scratch / "signature.be");
    // openssl writes the signature most significant byte first, and the file format wants it
    // reversed.
    std::ranges::reverse(signature);
    char prefix[9];
    // Eight uppercase hexadecimal digits of the metadata length, zero-padded, plus room for the
    // terminator: 20 bytes of metadata give "00000014".
    std::snprintf(prefix, sizeof prefix, "%08zX", metadata.size());
    return prefix + std::string{metadata} + signature;
}

void write_code_signature(std::filesystem::path const& file, issued const& signer,
                          std::filesystem::path const& scratch) {
    write_text(scratch / "signer.pem", to_pem(signer.cert));
    write_text(scratch / "chain.pem", to_pem(hierarchy().intermediate.cert));
    {
        // The key file is written in its own scope and flushed, so it is complete on disk before
        // openssl reads it.
        detail::bio_ptr const key{BIO_new_file((scratch / "signer.key").c_str(), "w")};
        PEM_write_bio_PrivateKey(key.get(), signer.key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr);
        BIO_flush(key.get());
    }
    run_or_fail("openssl cms -sign -binary -outform DER -in " + shell_quote(file.string()) +
                " -signer " + shell_quote((scratch / "signer.pem").string()) + " -inkey " +
                shell_quote((scratch / "signer.key").string()) + " -certfile " +
                shell_quote((scratch / "chain.pem").string()) + " -out " +
                shell_quote(pki::code_signature_file(file).string()));
}

std::string openssl_verdict_on_approval(std::filesystem::path const& file,
                                        std::filesystem::path const& scratch) {
    // Drops the eight-digit length prefix and restores the byte order openssl expects. The check
    // covers only the file's own bytes, which matches a signature made with empty metadata.
    std::string signature = read_file(pki::publisher_auth::signature_file(file)).substr(8);
    std::ranges::reverse(signature);
    write_text(scratch / "signature.be", signature);
    write_text(scratch / "publisher.pub", public_key_pem(development_publisher().key.get()));
    // 2>&1 puts openssl's error messages into the returned text, so a failed check shows its
    // reason.
    return run_command("openssl dgst -sha1 -verify " +
                       shell_quote((scratch / "publisher.pub").string()) + " -signature " +
                       shell_quote((scratch / "signature.be").string()) + " " +
                       shell_quote(file.string()) + " 2>&1")
        .output;
}

} // namespace talvora::testing
