/*
 * Drives the archive signer over real files and checks what lands in each document's .talvora
 * archive: a framed signature entry, the signer's DER certificate and the same signature in
 * reverse byte order. The fixture stores both test signers' keys under a passphrase and answers
 * the passphrase prompt, so sign_with can build a signer, feed it a batch and call finish. Results
 * are also judged from outside the code under test: the OpenSSL command line verifies the
 * big-endian signature, and unzip and Python's zipfile read the archive. Further tests cover
 * signing ahead on worker threads, a missing private key and a declined passphrase.
 */
#include "data/archive_test_support.hpp"
#include "support/command.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive_entry_reader.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/utils/archive_signer.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using namespace data::archive_testing;
using testing::hierarchy;
using testing::read_file;
using testing::shell_quote;

class archive_signer_test : public testing::store_fixture {
protected:
    // Each signer's key is kept under its certificate thumbprint with the same passphrase the
    // prompt answers with; a test that removes a key or resets the answer reaches the failure
    // paths.
    archive_signer_test() {
        for (auto const* owner : {&hierarchy().signer, &hierarchy().signer_no_email}) {
            private_keys::store(owner->cert.thumbprint(), *owner->key, "passphrase",
                                {localisation::uncatalogued, L"store"});
        }
        passphrase_answer = "passphrase";
    }

    // One batch over the documents.
    void sign_with(testing::issued const& signer, std::vector<std::filesystem::path> const& batch,
                   std::string const& metadata) {
        // Every document of the batch goes through one signer object before finish, so one signer,
        // and one passphrase prompt, serves the whole batch.
        auto const run = [&](auto const& sign) {
            for (auto const& document : batch) {
                sign(document);
            }
            sign.finish();
        };
        // Empty metadata picks the getter that adds none; otherwise every document of the batch
        // gets the same metadata bytes.
        if (metadata.empty()) {
            run(archive_signer_templ<empty_metadata_getter>{signer.cert});
        } else {
            run(archive_signer_templ<shared_metadata_getter>{
                signer.cert, shared_metadata_getter{octet_buffer{metadata}}});
        }
    }

    // Whether `openssl dgst -verify` accepts a big-endian signature over `signed_bytes` with
    // the public key of a DER certificate.
    bool openssl_verifies(std::string const& certificate, std::string const& signature,
                          std::string const& signed_bytes) {
        // The three inputs are written into the test folder and removed again before returning, so
        // repeated checks reuse the same names and leave only documents and archives behind.
        auto const cer = documents.write("check.cer", certificate);
        auto const sig = documents.write("check.sig", signature);
        auto const data = documents.write("check.data", signed_bytes);
        auto const pem = documents / "check.pem";
        // The public key is pulled out of the DER certificate as PEM, because dgst -verify takes a
        // key, not a certificate.
        auto const extracted =
            testing::run_command("openssl x509 -inform DER -in " + shell_quote(cer.string()) +
                                 " -pubkey -noout -out " + shell_quote(pem.string()));
        EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
        auto const verified = testing::run_command(
            "openssl dgst -sha1 -verify " + shell_quote(pem.string()) + " -signature " +
            shell_quote(sig.string()) + " " + shell_quote(data.string()));
        for (auto const& file : {cer, sig, data, pem}) {
            std::filesystem::remove(file);
        }
        // Both a zero exit code and the Verified OK line in the output are required for success.
        return verified.exit_code == 0 && verified.output.find("Verified OK") != std::string::npos;
    }

    testing::temp_folder documents;
};

// Turns the stored least-significant-byte-first signature into the big-endian form, and back
// again.
std::string reversed(std::string text) {
    std::reverse(text.begin(), text.end());
    return text;
}

TEST_F(archive_signer_test, writes_the_signature_the_certificate_and_the_reversed_signature) {
    // Each case fixes the signer, the document name, the metadata, the owner that prefixes entry
    // names, and the expected 8-digit hexadecimal metadata length: 300 bytes of metadata give
    // 0000012C, the 4 bytes of <m/> give 00000004.
    struct case_ {
        testing::issued const* signer;
        std::string document;
        std::string metadata;
        std::wstring owner;
        std::string prefix;
    };
    std::vector<case_> const cases = {
        {&hierarchy().signer, "report.pdf", "", L"alice.signer@example.org", "00000000"},
        {&hierarchy().signer, "zpráva č. 1.pdf", std::string(300, 'm'), L"alice.signer@example.org",
         "0000012C"},
        {&hierarchy().signer_no_email, "report.pdf", "", L"", "00000000"},
        {&hierarchy().signer_no_email, "empty.txt", "<m/>", L"", "00000004"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(utils::wide_to_utf8(c.owner) + " signs " + c.document);
        // The empty file checks signing zero bytes; every other document is 100000 bytes.
        std::string const content = c.document == "empty.txt" ? "" : std::string(100000, 'r');
        auto const document = documents.write(c.document, content);
        auto const archive_path = documents / (c.document + ".talvora");
        // report.pdf is signed in two cases, so an archive left by an earlier case is removed to
        // keep the count at three entries.
        std::filesystem::remove(archive_path);

        sign_with(*c.signer, {document}, c.metadata);

        std::wstring const name = utils::utf8_to_wide(c.document);
        auto const entries = entries_of(archive_path);
        ASSERT_EQ(entries.size(), 3u);
        // The signer without an email address has an empty owner, so its entry names begin with a
        // dot.
        EXPECT_EQ(entries[0].first, c.owner + L"." + name + L".tvasig");
        EXPECT_EQ(entries[1].first, c.owner + L".cer");
        EXPECT_EQ(entries[2].first, c.owner + L"." + name + L".tvap1s");

        std::string const& framed = entries[0].second;
        // The framed entry is the 8-character length, the metadata, then the 256 signature bytes
        // the signer's key makes: 8 + 300 + 256 = 564 bytes in the second case.
        ASSERT_EQ(framed.size(), 8 + c.metadata.size() + 256);
        EXPECT_EQ(framed.substr(0, 8 + c.metadata.size()), c.prefix + c.metadata);
        std::string const signature = framed.substr(8 + c.metadata.size());
        EXPECT_EQ(entries[1].second, text_of(c.signer->cert.encoded()));
        // The third entry is the first entry's signature in reverse byte order.
        EXPECT_EQ(entries[2].second, reversed(signature));

        // Judged by OpenSSL with the stored certificate: the big-endian value verifies over
        // the document followed by the metadata, and over nothing else.
        EXPECT_TRUE(openssl_verifies(entries[1].second, entries[2].second, content + c.metadata));
        // With metadata present, the signature must not verify over the document alone, which
        // shows the metadata is covered.
        if (!c.metadata.empty()) {
            EXPECT_FALSE(openssl_verifies(entries[1].second, entries[2].second, content));
        }
        // The stored little-endian form is not accepted by OpenSSL as it stands.
        EXPECT_FALSE(openssl_verifies(entries[1].second, signature, content + c.metadata));
        EXPECT_TRUE(testing::unzip_accepts(archive_path));
        EXPECT_EQ(testing::python_zip_listing(archive_path).size(), 3u);

        // The reader looks the signature entry up by document name alone and must recover the
        // owner from the entry's name.
        data::archive_entry_reader const reader{data::archive{archive_path, true},
                                                name + L".tvasig"};
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader.owner(), c.owner);
    }
}

TEST_F(archive_signer_test, signing_twice_keeps_both_signatures) {
    auto const document = documents.write("report.pdf", "contract");
    // Passing the same path twice appends a second set of three entries instead of replacing the
    // first.
    sign_with(hierarchy().signer, {document, document}, ""); // twice in one batch

    auto const entries = entries_of(documents / "report.pdf.talvora");
    std::vector<std::wstring> names;
    for (auto const& [name, content] : entries) {
        names.push_back(name);
    }
    std::wstring const owner = L"alice.signer@example.org";
    std::vector<std::wstring> const once = {owner + L".report.pdf.tvasig", owner + L".cer",
                                            owner + L".report.pdf.tvap1s"};
    std::vector<std::wstring> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(names, twice);
    // RSA PKCS#1 v1.5 is deterministic: both signatures are the same.
    EXPECT_EQ(entries[0].second, entries[3].second);
    EXPECT_EQ(prompts, 1); // the key is asked for once per batch
}

// Signed ahead on worker threads, a batch still writes and settles its archives in its own
// order, puts each document's own signature into its archive exactly once, and meets a
// failing document in its place.
TEST_F(archive_signer_test, signing_ahead_keeps_the_batch_order_and_signs_each_document_once) {
    // Forty small documents; the 18th is deleted so that its signing fails, and the 4th is
    // repeated at the end, giving 41 calls.
    std::vector<std::filesystem::path> batch;
    for (int i = 0; i < 40; ++i) {
        batch.push_back(documents.write("doc" + std::to_string(i), "content " + std::to_string(i)));
    }
    std::filesystem::remove(batch[17]);
    batch.push_back(batch[3]); // signed twice: its archive holds both signatures
    std::vector<std::filesystem::path> settled;
    std::vector<std::filesystem::path> failed;
    {
        archive_signer_templ<empty_metadata_getter> signer{hierarchy().signer.cert};
        // Signing ahead starts before any document is handed over; the calls below must still come
        // out in batch order.
        signer.sign_ahead(batch, 3);
        // Drains whatever the signer has finished so far; a settled document must carry no
        // failure, since the failing one is expected to throw from the call instead.
        auto const take_settled = [&] {
            for (auto const& done : signer.take_settled()) {
                EXPECT_FALSE(done.failure);
                settled.push_back(done.document);
            }
        };
        for (auto const& document : batch) {
            try {
                signer(document);
            } catch (winapi_error const& error) {
                EXPECT_EQ(error.code(), error_code::file_not_found);
                failed.push_back(document);
            }
            take_settled();
        }
        // finish settles what remains, so the last drain collects the tail of the batch.
        signer.finish();
        take_settled();
    }

    // Only the missing document fails, and every other call, the repeated document included,
    // settles once and in order: 40 of the 41 calls.
    EXPECT_EQ(failed, std::vector<std::filesystem::path>{batch[17]});
    auto expected = batch;
    expected.erase(expected.begin() + 17);
    EXPECT_EQ(settled, expected);
    // Each archive's signature is compared with one computed directly from the certificate's
    // context with no metadata, so any mix-up between documents shows.
    auto const context = hierarchy().signer.cert.context(false, false);
    for (std::size_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        auto const archive_path = data::archive_path_for(batch[i]);
        if (i == 17) {
            EXPECT_FALSE(std::filesystem::exists(archive_path));
            continue;
        }
        auto const entries = entries_of(archive_path);
        // The repeated 4th document holds two sets of three entries.
        ASSERT_EQ(entries.size(), i == 3 ? 6u : 3u);
        EXPECT_EQ(entries[0].second,
                  "00000000" + text_of(document_signature(context, batch[i], {})));
    }
}

TEST_F(archive_signer_test, without_the_private_key_nothing_is_written) {
    // The key is removed from the store, so signing fails at the step that signs the hash.
    private_keys::remove(hierarchy().signer.cert.thumbprint());
    auto const document = documents.write("report.pdf", "contract");
    auto const archive_path = documents / "report.pdf.talvora";
    // An existing archive with an unrelated entry must come out byte for byte the same.
    add_entries(archive_path, {{L"carol.report.pdf.tvahsh", "00000000earlier"}});
    std::string const before = read_file(archive_path);

    auto const error = raised_by([&] { sign_with(hierarchy().signer, {document}, ""); });
    EXPECT_EQ(error.message(), L"Error signing hash");
    EXPECT_EQ(read_file(archive_path), before);
    // No temporary or partial file may remain beside the document and its archive.
    EXPECT_EQ(other_files(documents.path(), {"report.pdf", "report.pdf.talvora"}),
              std::vector<std::string>{});
}

TEST_F(archive_signer_test, a_declined_passphrase_stops_the_batch_before_it_starts) {
    // With no answer the passphrase prompt is declined; constructing the signer alone raises
    // cancelled, before any document is touched.
    passphrase_answer.reset();
    auto const error = raised_by(
        [&] { archive_signer_templ<empty_metadata_getter> const signer{hierarchy().signer.cert}; });
    EXPECT_EQ(error.code(), error_code::cancelled);
}

} // namespace
} // namespace talvora::pki
