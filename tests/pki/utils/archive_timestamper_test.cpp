/*
 * Runs the archive timestamper and the combined signer-and-timestamper against a local test
 * time-stamping server and inspects the archive that results. Each stored reply is compared with
 * what the server sent and verified by openssl ts against the test root; failed exchanges must
 * leave the archive bytes unchanged, while a refusal inside a well-formed reply is stored and
 * still raised. The signed-and-timestamped entry is taken apart by split into the
 * metadata-and-signature block and the reply, and the signature and the timestamp are each checked
 * over the bytes they should cover.
 */
#include "data/http/http_fixture.hpp"
#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"

#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

using testing::hierarchy;
using testing::shell_quote;
using testing::tsa_answer;

class archive_timestamper_test : public testing::http_fixture {
protected:
    // Each test gets the same small document and the test root in PEM form for openssl ts -CAfile.
    archive_timestamper_test() {
        document = folder_.write("report.pdf", "%PDF-1.4 a small document to timestamp\n");
        root_pem = folder_.write("root.pem", testing::to_pem(hierarchy().root.cert));
    }

    template <typename Operation>
    static void short_limits(Operation& operation) {
        operation.client().session().set_timeouts({.resolve = std::chrono::seconds{2},
                                                   .connect = std::chrono::seconds{2},
                                                   .send = std::chrono::seconds{3},
                                                   .receive = std::chrono::seconds{3}});
    }

    // The archive is read by Python's zipfile, independent of the code under test.
    std::vector<testing::zip_listing_entry> entries() const {
        return testing::python_zip_listing(folder_ / "report.pdf.talvora");
    }

    // `openssl ts -verify` of a stored reply against the data it should cover.
    bool openssl_verifies(std::string const& reply, std::string const& data) const {
        auto const reply_file = folder_.write("reply.tsr", reply);
        auto const data_file = folder_.write("covered.bin", data);
        auto const result = testing::run_command(
            "openssl ts -verify -data " + shell_quote(data_file.string()) + " -in " +
            shell_quote(reply_file.string()) + " -CAfile " + shell_quote(root_pem.string()));
        // Only the exit code decides; the output is not inspected.
        return result.exit_code == 0;
    }

    std::filesystem::path document;
    std::filesystem::path root_pem;
};

// text copies the bytes into a new string; bytes only views the string's storage, so that string
// must outlive the span.
std::string text(std::span<std::uint8_t const> bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

std::span<std::uint8_t const> bytes(std::string const& s) {
    return {reinterpret_cast<std::uint8_t const*>(s.data()), s.size()};
}

TEST_F(archive_timestamper_test, each_timestamp_adds_the_reply_as_it_came) {
    testing::test_tsa_server server;
    archive_timestamper stamp{server.url()};
    short_limits(stamp);
    // Two stamps of the same document append two entries under the same name.
    stamp(document);
    stamp(document);
    stamp.finish();

    auto const stored = entries();
    ASSERT_EQ(stored.size(), 2u);
    auto const replies = server.replies();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(stored[i].name, "report.pdf.tvatsp");
        // Each entry is the server's reply unchanged, in request order.
        EXPECT_EQ(stored[i].content, replies[i]);
        EXPECT_TRUE(openssl_verifies(stored[i].content, testing::read_file(document)));
    }
    // Both requests went over one connection, so the client keeps its connection between calls.
    EXPECT_EQ(server.connections(), 1u);
}

// A reply that cannot be fetched, read to its end, or that does not answer the request
// leaves the archive as it was.
TEST_F(archive_timestamper_test, a_failed_exchange_leaves_the_archive_alone) {
    testing::test_tsa_server server;
    archive_timestamper stamp{server.url()};
    short_limits(stamp);
    // A first good exchange creates the archive whose bytes each failure below must leave
    // unchanged.
    stamp(document);
    auto const before = testing::read_file(folder_ / "report.pdf.talvora");

    for (auto const answer :
         {tsa_answer::cut_mid_reply, tsa_answer::not_found, tsa_answer::garbage,
          tsa_answer::html_page, tsa_answer::other_imprint, tsa_answer::other_nonce,
          tsa_answer::bad_signature, tsa_answer::oversized}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // The server's answer changes per row while the same stamper object sends every request.
        server.set_default_answer(answer);
        bool raised = false;
        try {
            stamp(document);
        } catch (talvora::exception const&) {
            raised = true;
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(testing::read_file(folder_ / "report.pdf.talvora"), before);
    }
}

// A refusal inside a well-formed reply (granted with modifications counts as one) is stored
// as it came, so that verification can show it, and then reported as the failure it is.
TEST_F(archive_timestamper_test, a_refusal_is_stored_and_reported) {
    struct row {
        tsa_answer answer;
        std::wstring details;
    };
    for (auto const& c :
         {row{tsa_answer::reject, L"Timestamp rejected: The time source is not available"},
          row{tsa_answer::grant_with_mods,
              L"Timestamp granted with mods: Granted with a coarser accuracy"}}) {
        // Each row starts without an archive, so the stored reply is the first entry.
        std::filesystem::remove(folder_ / "report.pdf.talvora");
        testing::test_tsa_server server;
        server.set_default_answer(c.answer);
        archive_timestamper stamp{server.url()};
        short_limits(stamp);
        try {
            stamp(document);
            ADD_FAILURE() << "a refusal passed";
        } catch (detailed_runtime_error const& error) {
            EXPECT_EQ(error.message(), L"Timestamp Authority response failure");
            EXPECT_EQ(error.details(), c.details);
        }
        // The refused reply is in the archive even though the call raised.
        EXPECT_EQ(entries().at(0).content, server.replies().at(0));
    }
}

// The parts of a signed-and-timestamped entry: block B holds M and S as a length-prefixed pair,
// and the entry holds B and the reply as another such pair.
struct signed_entries {
    std::string block;     // B = (M, S)
    std::string metadata;  // M
    std::string signature; // S, least significant byte first
    std::string reply;
};

// The outer pair is split first, then its first half: with 42 bytes of metadata and a 256-byte
// signature, B is 8 + 42 + 256 = 306 bytes, so the entry starts 00000132.
signed_entries split(std::string const& stamped) {
    auto const outer = data::split_length_prefixed_pair(bytes(stamped));
    auto const inner = data::split_length_prefixed_pair(outer.first);
    return {text(outer.first), text(inner.first), text(inner.second), text(outer.second)};
}

// The signature over document + M, checked with OpenSSL against the certificate's key.
bool signature_holds(std::string const& document_bytes, std::string const& metadata,
                     std::string const& pkcs1) {
    detail::evp_md_ctx_ptr const context{EVP_MD_CTX_new()};
    auto* const key = X509_get0_pubkey(hierarchy().signer.x509());
    // SHA-1 over the document followed by M, checked with the public key of the signer's
    // certificate.
    EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key);
    std::string const covered = document_bytes + metadata;
    // EVP_DigestVerify returns 1 only for a good signature, so errors also count as the signature
    // not holding.
    return EVP_DigestVerify(context.get(), reinterpret_cast<unsigned char const*>(pkcs1.data()),
                            pkcs1.size(), reinterpret_cast<unsigned char const*>(covered.data()),
                            covered.size()) == 1;
}

TEST_F(archive_timestamper_test, sign_and_timestamp_writes_the_three_entries_in_order) {
    testing::test_tsa_server server;
    add_to_my(hierarchy().signer);
    std::string const metadata = "<metadata><title>Report</title></metadata>";
    archive_signer_and_timestamper_templ<shared_metadata_getter> with_metadata{
        hierarchy().signer.cert, shared_metadata_getter{octet_buffer{std::string_view{metadata}}},
        server.url()};
    // Both operators write into the same archive, the one with metadata first, giving two sets of
    // three entries.
    archive_signer_and_timestamper_templ<empty_metadata_getter> without{
        hierarchy().signer.cert, {}, server.url()};
    short_limits(with_metadata);
    short_limits(without);
    with_metadata(document);
    without(document);

    auto const stored = entries();
    ASSERT_EQ(stored.size(), 6u);
    std::string const owner = "alice.signer@example.org";
    std::vector<std::string> const names{owner + ".report.pdf.tvasigtsp", owner + ".cer",
                                         owner + ".report.pdf.tvap1s"};
    auto const document_bytes = testing::read_file(document);
    for (std::size_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stored[3 * run + i].name, names[i]);
        }
        // The entry's first eight characters are the uppercase hexadecimal size of B, the first
        // half of the outer pair.
        auto const& stamped = stored[3 * run].content;
        auto const parts = split(stamped);
        EXPECT_EQ(stamped.substr(0, 8),
                  (std::ostringstream{} << std::uppercase << std::hex << std::setw(8)
                                        << std::setfill('0') << parts.block.size())
                      .str());
        EXPECT_EQ(parts.metadata, run == 0 ? metadata : "");
        // B's own prefix is the metadata length: 42 bytes give 0000002A, none gives 00000000.
        EXPECT_EQ(parts.block.substr(0, 8), run == 0 ? "0000002A" : "00000000");
        EXPECT_EQ(parts.reply, server.replies().at(run));
        EXPECT_EQ(stored[3 * run + 1].content, text(hierarchy().signer.cert.encoded().span()));
        // The tvap1s entry holds S reversed, the big-endian form OpenSSL verifies.
        std::string const pkcs1{parts.signature.rbegin(), parts.signature.rend()};
        EXPECT_EQ(stored[3 * run + 2].content, pkcs1);
        EXPECT_TRUE(signature_holds(document_bytes, parts.metadata, pkcs1));
        // The timestamp covers the document followed by all of B, metadata length and signature
        // included.
        EXPECT_TRUE(openssl_verifies(parts.reply, document_bytes + parts.block));
    }

    // One changed byte of M breaks both the signature and the timestamp.
    auto parts = split(stored[0].content);
    // Byte 8 of B is the first metadata byte, right after its 8-character length.
    std::string changed_block = parts.block;
    changed_block[8] ^= 0x01;
    std::string const changed_metadata = changed_block.substr(8, parts.metadata.size());
    std::string const pkcs1{parts.signature.rbegin(), parts.signature.rend()};
    EXPECT_FALSE(signature_holds(document_bytes, changed_metadata, pkcs1));
    EXPECT_FALSE(openssl_verifies(parts.reply, document_bytes + changed_block));
}

TEST_F(archive_timestamper_test, signing_fails_before_any_request) {
    testing::test_tsa_server server;
    // A certificate whose key the user does not have.
    archive_signer_and_timestamper_templ<empty_metadata_getter> sign{
        hierarchy().signer_no_email.cert, {}, server.url()};
    // Signing comes first, so its failure means no request reaches the server and no archive is
    // created.
    EXPECT_EQ(testing::raised_by([&] { sign(document); }).message(), L"Error signing hash");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "report.pdf.talvora"));
}

} // namespace
} // namespace talvora::pki
