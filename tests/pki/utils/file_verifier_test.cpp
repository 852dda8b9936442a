/*
 * Tests the file verifier over documents whose evidence sits in a .talvora archive or in companion
 * files beside them, made with the evidence helpers, by openssl and Python, or by hand. verify
 * runs the fixture's verifier with forcing on and returns the hash, signature and timestamp
 * results; the tests check which entries are listed, which certificate is recorded as signer, when
 * a timestamp authority or a signer counts as trusted, and that a signature and the timestamp over
 * it are linked. In these tests, evidence that fails leaves the overall result valid and goes
 * unlisted, except a failing hash entry that comes first.
 */
#include "pki/utils/evidence.hpp"
#include "support/command.hpp"
#include "support/store_fixture.hpp"
#include "talvora/data/archive_entry.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/utf.hpp"

#include <array>
#include <fstream>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

namespace talvora::pki {
namespace {

using namespace testing;

class file_verifier_test : public store_fixture {
protected:
    // Fresh results each call, with the third argument true so earlier results are not reused; the
    // last test shows what false does.
    file_verification_results
    verify(std::filesystem::path const& document,
           std::optional<std::filesystem::path> const& archive = {}) const {
        file_verification_results results;
        verifier_(document, results, true, archive);
        return results;
    }

    // Every test starts with the same document; tests that rewrite it change what existing
    // evidence covers.
    std::filesystem::path const document_ = folder_.write("report.pdf", "%PDF-1.7 the report");
    file_verifier const verifier_ = make_file_verifier();
};

TEST_F(file_verifier_test, a_document_without_evidence_is_valid_with_nothing_listed) {
    auto const results = verify(document_);
    EXPECT_TRUE(results.checked);
    EXPECT_TRUE(results.valid);
    EXPECT_EQ(results.message, L"Operation completed successfully");
    EXPECT_TRUE(results.hashes.empty());
    EXPECT_TRUE(results.signatures.empty());
    EXPECT_TRUE(results.timestamps.empty());
    // Results that were never checked report Not checked.
    EXPECT_EQ(msgdigest_verification_result{}.status_text(), L"Not checked");
    EXPECT_EQ(signature_verification_result{}.status_text(), L"Not checked");
    EXPECT_EQ(timestamp_verification_result{}.status_text(), L"Not checked");
}

TEST_F(file_verifier_test, hashes_with_and_without_metadata_and_a_changed_document) {
    // Metadata given when hashing comes back with the hash result.
    hash_document(document_, "<metadata/>");
    auto results = verify(document_);
    ASSERT_EQ(results.hashes.size(), 1u);
    EXPECT_TRUE(results.hashes[0]->valid);
    EXPECT_EQ(results.hashes[0]->status_text(), L"File integrity successfully verified");
    EXPECT_EQ(results.hashes[0]->metadata.as_chars(), "<metadata/>");
    EXPECT_EQ(results.hashes[0]->computed, results.hashes[0]->obtained);

    // Rewriting the document leaves the archive's hash entry, which now differs from the computed
    // value.
    folder_.write("report.pdf", "%PDF-1.7 the report, changed");
    results = verify(document_);
    ASSERT_EQ(results.hashes.size(), 1u);
    EXPECT_FALSE(results.hashes[0]->valid);
    EXPECT_EQ(results.hashes[0]->status_text(), L"File integrity verification failed");
}

TEST_F(file_verifier_test, a_failing_hash_entry_is_listed_only_when_it_comes_first) {
    // a.txt gets a hash of old, then one of new; verified as new, the first entry fails and is
    // still listed because it comes first.
    auto const first_fails = folder_.write("a.txt", "old");
    hash_document(first_fails);
    folder_.write("a.txt", "new");
    hash_document(first_fails);
    auto results = verify(first_fails);
    ASSERT_EQ(results.hashes.size(), 2u);
    EXPECT_FALSE(results.hashes[0]->valid);
    EXPECT_TRUE(results.hashes[1]->valid);

    // b.txt gets a hash of kept, then one of other, and is restored to kept; the failing second
    // entry is left out and only the valid first is listed.
    auto const second_fails = folder_.write("b.txt", "kept");
    hash_document(second_fails);
    folder_.write("b.txt", "other");
    hash_document(second_fails);
    folder_.write("b.txt", "kept");
    results = verify(second_fails);
    ASSERT_EQ(results.hashes.size(), 1u);
    EXPECT_TRUE(results.hashes[0]->valid);
}

TEST_F(file_verifier_test, signatures_are_listed_only_when_valid) {
    auto const& signer = hierarchy().signer;
    sign_document(document_, signer, "<m/>");
    auto results = verify(document_);
    ASSERT_EQ(results.signatures.size(), 1u);
    auto const& signature = *results.signatures[0];
    EXPECT_EQ(signature.status_text(), L"The file is signed and the signature is valid");
    ASSERT_TRUE(signature.signer);
    EXPECT_EQ(signature.signer->thumbprint(), signer.cert.thumbprint());
    EXPECT_EQ(signature.metadata.as_chars(), "<m/>");

    // A signature that no longer verifies is dropped without making the whole result invalid.
    folder_.write("report.pdf", "%PDF-1.7 forged");
    results = verify(document_);
    EXPECT_TRUE(results.signatures.empty());
    EXPECT_TRUE(results.valid);
}

// Pairs the built-in publisher certificate with the development key read from the fixtures folder,
// so tests can sign as the publisher.
issued publisher_party() {
    detail::bio_ptr const in{BIO_new_file(
        (std::filesystem::path{TALVORA_TEST_FIXTURES} / "development-publisher.key").c_str(), "r")};
    key_ptr const key{
        detail::evp_pkey_ptr{PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr)}};
    return {publisher_auth::built_in_certificate(), key};
}

// Another self-signed certificate over the publisher's key, under another name.
issued publisher_key_renamed() {
    // Adding an OU to the subject and setting the issuer to match gives a self-signed certificate
    // over the same key with a different thumbprint, signed again with SHA-256.
    auto const original = publisher_party();
    detail::x509_ptr copy{X509_dup(original.x509())};
    X509_NAME* const name = X509_get_subject_name(copy.get());
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC,
                               reinterpret_cast<unsigned char const*>("Renamed"), -1, -1, 0);
    X509_set_issuer_name(copy.get(), name);
    EXPECT_GT(X509_sign(copy.get(), original.key.get(), EVP_sha256()), 0);
    // Parsed again from its encoding, so that nothing the first parse worked out remains.
    std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_X509(copy.get(), nullptr)));
    auto* out = der.data();
    i2d_X509(copy.get(), &out);
    return {certificate::from_der(der), original.key};
}

TEST_F(file_verifier_test, the_signer_recorded_is_the_first_that_verifies_known_ones_first) {
    // The built-in publisher certificate comes before the certificates a document brings:
    // a signature its key made is the publisher's whatever the archive or the companion
    // file names; any other signature is the first brought certificate's that verifies it.
    enum class who { nobody, publisher, signer, renamed };
    // Each party is a certificate with its key; renamed shares the publisher's key.
    std::map<who, issued> const parties{{who::publisher, publisher_party()},
                                        {who::signer, hierarchy().signer},
                                        {who::renamed, publisher_key_renamed()}};
    ASSERT_NE(parties.at(who::renamed).cert.thumbprint(),
              parties.at(who::publisher).cert.thumbprint());
    struct signature_case {
        char const* what;
        who signs;
        std::vector<who> brought; // the owner's certificate entries, or the companion file
        bool altered;
        who recorded;
    };
    using enum who;
    // Each row: who signs, which certificates come with the signature, whether the document
    // changes after signing, and whose certificate is expected as signer, nobody meaning no
    // signature listed.
    std::vector<signature_case> const cases{
        {"publisher, no certificate", publisher, {}, false, publisher},
        {"publisher, its certificate", publisher, {publisher}, false, publisher},
        {"publisher, another of its key", publisher, {renamed}, false, publisher},
        {"publisher, a signer's", publisher, {signer}, false, publisher},
        {"publisher, signer's, another of its key", publisher, {signer, renamed}, false, publisher},
        {"signer, its certificate", signer, {signer}, false, signer},
        {"signer, no certificate", signer, {}, false, nobody},
        {"signer, the publisher's, its own", signer, {publisher, signer}, false, signer},
        {"signer, altered", signer, {signer}, true, nobody},
        {"publisher, altered", publisher, {publisher}, true, nobody},
        {"publisher, altered, no certificate", publisher, {}, true, nobody},
    };
    std::wstring const owner = L"someone@example.org";
    for (auto const& c : cases) {
        // Each case runs once with an archive and once with companion files, each time in a fresh
        // folder.
        for (bool const companion : {false, true}) {
            if (companion && c.brought.size() > 1) {
                continue; // one companion certificate at most
            }
            std::string const label =
                std::string{c.what} + (companion ? " (companion files)" : " (archive)");
            temp_folder folder;
            auto const document = folder.write("report.pdf", "%PDF-1.7 the report");
            // Signed without metadata and framed behind an empty first half, as a tvasig entry
            // holds it.
            auto const signature = signature_of(read_file(document), parties.at(c.signs));
            auto const pair = data::length_prefixed_pair({}, signature.span());
            if (companion) {
                folder.write("report.pdf.tvasig", pair.as_chars());
                if (!c.brought.empty()) {
                    folder.write("report.pdf.cer",
                                 parties.at(c.brought[0]).cert.encoded().as_chars());
                }
            } else {
                // The signature entry is under the owner's name, while the certificates carry
                // index prefixes so that several can sit in one archive under distinct names.
                add_entry(archive_of(document), owner + L".report.pdf.tvasig", pair.span());
                for (std::size_t i = 0; i < c.brought.size(); ++i) {
                    add_entry(archive_of(document), std::to_wstring(i) + L"." + owner + L".cer",
                              parties.at(c.brought[i]).cert.encoded().span());
                }
            }
            // Changing the document after signing makes the signature fail to verify under any
            // certificate.
            if (c.altered) {
                folder.write("report.pdf", "%PDF-1.7 the report, altered");
            }
            auto const results = verify(document);
            // Whichever signer is recorded, the overall result stays valid.
            EXPECT_TRUE(results.valid) << label;
            // A companion signature is checked only with its certificate file beside it.
            auto const recorded = companion && c.brought.empty() ? who::nobody : c.recorded;
            if (recorded == who::nobody) {
                EXPECT_TRUE(results.signatures.empty()) << label;
                continue;
            }
            ASSERT_EQ(results.signatures.size(), 1u) << label;
            ASSERT_TRUE(results.signatures[0]->signer) << label;
            EXPECT_EQ(results.signatures[0]->signer->thumbprint(),
                      parties.at(recorded).cert.thumbprint())
                << label;
        }
    }
}

TEST_F(file_verifier_test, timestamps_tell_whether_the_authority_is_trusted) {
    timestamp_document(document_);
    auto results = verify(document_);
    ASSERT_EQ(results.timestamps.size(), 1u);
    auto const* timestamp = results.timestamps[0].get();
    EXPECT_FALSE(timestamp->tsa_trusted);
    EXPECT_EQ(timestamp->status_text(), L"The file is timestamped but the TSA is not trusted");
    EXPECT_EQ(timestamp->reply_status_text, L"Timestamp granted");
    EXPECT_TRUE(timestamp->time.valid);
    ASSERT_TRUE(timestamp->tsa_certificate);
    EXPECT_EQ(timestamp->tsa_certificate->thumbprint(), hierarchy().tsa.cert.thumbprint());

    // Adding the TSA's certificate to the Trust store turns the same reply trusted.
    cert_store::open_system(L"Trust").add(*timestamp->tsa_certificate);
    results = verify(document_);
    ASSERT_EQ(results.timestamps.size(), 1u);
    EXPECT_TRUE(results.timestamps[0]->tsa_trusted);
    EXPECT_EQ(results.timestamps[0]->status_text(),
              L"The file is timestamped and the TSA is trusted");
}

TEST_F(file_verifier_test, timestamps_that_do_not_hold_leave_no_result) {
    struct row {
        char const* what;
        tsa_answer answer;
        bool change_document;
    };
    // Each row makes a reply that is not a plain grant, covers other content, or declares another
    // content type; none may be listed.
    for (auto const& [what, answer, change_document] : {
             row{"granted with modifications", tsa_answer::grant_with_mods, false},
             row{"rejected", tsa_answer::reject, false},
             row{"imprint of another content", tsa_answer::grant, true},
             row{"content declared another type", tsa_answer::other_content_type, false},
         }) {
        // The row's name goes into the file name, so every row has its own document and archive.
        auto const document = folder_.write(std::string{"doc-"} + what, "content");
        timestamp_document(document, answer);
        if (change_document) {
            folder_.write(std::string{"doc-"} + what, "content changed");
        }
        auto const results = verify(document);
        EXPECT_TRUE(results.timestamps.empty()) << what;
        EXPECT_TRUE(results.valid) << what;
    }
}

TEST_F(file_verifier_test, a_signature_and_its_timestamp_are_linked) {
    sign_and_timestamp_document(document_, hierarchy().signer, "<reason/>");
    auto const results = verify(document_);
    ASSERT_EQ(results.signatures.size(), 1u);
    ASSERT_EQ(results.timestamps.size(), 1u);
    // Signature and timestamp point at each other through weak pointers; the metadata comes from
    // inside the signed-and-timestamped entry.
    EXPECT_EQ(results.signatures[0]->timestamp.lock(), results.timestamps[0]);
    EXPECT_EQ(results.timestamps[0]->signature.lock(), results.signatures[0]);
    EXPECT_EQ(results.signatures[0]->metadata.as_chars(), "<reason/>");
}

// A valid signature proves only that the key signed. The signer counts as trusted when its
// certificate chains to a root the user trusts and was good when it signed: at the time of
// a timestamp from a trusted authority, else now.
TEST_F(file_verifier_test, signers_are_trusted_through_a_chain_good_at_signing_time) {
    auto const now = testing::now();
    // A root and a CA valid 400 days either side of now, put into the system stores below, give
    // the chain a trusted signer needs.
    auto const root = make_certificate({.common_name = "Long-lived Root",
                                        .authority = true,
                                        .not_before = now - 400 * day,
                                        .not_after = now + 400 * day,
                                        .key_slot = 1});
    auto const ca = make_certificate({.common_name = "Long-lived Signing CA",
                                      .authority = true,
                                      .not_before = now - 400 * day,
                                      .not_after = now + 400 * day,
                                      .key_slot = 2},
                                     &root);
    // Every Alice certificate has the same names; only serial, validity and issuer differ, and
    // without an issuer the certificate is self-made.
    auto const alice = [&](clock_time from, clock_time until, long serial = 0) {
        return certificate_spec{.common_name = "Alice Signer",
                                .organization = "Talvora Tests",
                                .san_email = "alice.signer@example.org",
                                .serial = serial,
                                .not_before = from,
                                .not_after = until,
                                .key_slot = 3};
    };
    long constexpr revoked_serial = 880'001;
    auto const trusted = make_certificate(alice(now - 100 * day, now + 100 * day), &ca);
    auto const look_alike = make_certificate(alice(now - 100 * day, now + 100 * day));
    auto const revoked =
        make_certificate(alice(now - 100 * day, now + 100 * day, revoked_serial), &ca);
    // Expired 10 days ago, after 90 days of validity.
    auto const expired = make_certificate(alice(now - 100 * day, now - 10 * day), &ca);
    cert_store::open_system(L"ROOT").add(root.cert);
    cert_store::open_system(L"CA").add(ca.cert);
    // The CRL revokes the serial 3 days ago for key compromise and is current from a day ago for
    // 30 days.
    auto const crl = make_crl(ca, {{revoked_serial, CRL_REASON_KEY_COMPROMISE, now - 3 * day}},
                              now - day, now + 30 * day);
    import_crl_file(folder_.write("ca.crl", crl.as_chars()));
    auto const trust = cert_store::open_system(L"Trust");
    auto const authority = hierarchy().tsa.cert.thumbprint();

    struct row {
        char const* what;
        issued const* signer;
        std::optional<clock_time> stamped; // no timestamp when empty
        bool authority_trusted;
        bool signer_trusted;
        std::wstring failure; // part of it
    };
    // Rows trace the signing time: revoked 3 days ago but stamped 5 days ago by a trusted
    // authority, the certificate was still good when it signed; expired 10 days ago but stamped 20
    // days ago, likewise. Without a trusted timestamp the check uses now and fails.
    for (auto const& c : {
             row{"a chain to a trusted root", &trusted, now, true, true, L""},
             row{"a self-made certificate with the same names", &look_alike, now, true, false,
                 L"The certificate does not chain to a trusted root: self-signed certificate"},
             row{"revoked before signing", &revoked, now, true, false,
                 L"Certificate revoked (the key has been compromised)"},
             row{"revoked after a trusted timestamp", &revoked, now - 5 * day, true, true, L""},
             row{"expired at the timestamp's time", &expired, now, true, false,
                 L"Certificate not valid anymore"},
             row{"expired after a trusted timestamp", &expired, now - 20 * day, true, true, L""},
             row{"expired after a timestamp nobody trusts", &expired, now - 20 * day, false, false,
                 L"Certificate not valid anymore"},
             row{"expired, no timestamp", &expired, std::nullopt, false, false,
                 L"Certificate not valid anymore"},
         }) {
        // The TSA certificate is added to or removed from Trust only when the store differs from
        // what the row needs, since the store carries over between rows.
        if (c.authority_trusted && !trust.find(authority)) {
            trust.add(hierarchy().tsa.cert);
        } else if (!c.authority_trusted && trust.find(authority)) {
            trust.remove(authority);
        }
        auto const document = folder_.write(std::string{"doc-"} + c.what, "signed content");
        if (c.stamped) {
            sign_and_timestamp_document(document, *c.signer, {}, tsa_answer::grant, *c.stamped);
        } else {
            sign_document(document, *c.signer);
        }
        auto const results = verify(document);
        ASSERT_EQ(results.signatures.size(), 1u) << c.what;
        auto const& signature = *results.signatures[0];
        EXPECT_EQ(signature.status_text(), L"The file is signed and the signature is valid")
            << c.what;
        EXPECT_EQ(signature.signer_trusted, c.signer_trusted) << c.what;
        // An empty expected failure matches any text, so the next check pins that a trusted signer
        // has no failure text at all.
        EXPECT_NE(signature.trust_failure.find(c.failure), std::wstring::npos)
            << c.what << ": " << utils::wide_to_utf8(signature.trust_failure);
        EXPECT_EQ(signature.trust_failure.empty(), c.signer_trusted) << c.what;
        // The trust time is the timestamp's only when its authority is trusted; otherwise it is
        // the verification time, no earlier than now.
        if (c.stamped && c.authority_trusted) {
            EXPECT_EQ(signature.trust_time, *c.stamped) << c.what;
        } else {
            EXPECT_GE(signature.trust_time, now) << c.what;
        }
    }
}

// The no-email signer's evidence is written as files named after the document: the signature as
// tvasig behind an empty metadata prefix and reversed as tvap1s, the certificate, and a timestamp
// of the content.
TEST_F(file_verifier_test, companion_files_beside_the_document) {
    auto const& signer = hierarchy().signer_no_email;
    auto const content = read_file(document_);
    auto const signature = signature_of(content, signer);
    std::string reversed{signature.as_chars()};
    std::ranges::reverse(reversed);
    folder_.write("report.pdf.cer", signer.cert.encoded().as_chars());
    folder_.write("report.pdf.tvasig", data::length_prefixed_pair({}, signature.span()).as_chars());
    folder_.write("report.pdf.tvap1s", reversed);
    folder_.write("report.pdf.tvatsp", reply_for(content).as_chars());
    auto const results = verify(document_);
    // The tvasig and tvap1s files each yield a signature result.
    EXPECT_EQ(results.signatures.size(), 2u);
    EXPECT_EQ(results.timestamps.size(), 1u);
    EXPECT_TRUE(results.valid);
}

TEST_F(file_verifier_test, an_archive_written_from_the_documented_format_by_another_tool) {
    // Python's zipfile and the openssl tool write an archive the way the format describes
    // it; the verifier accepts it, and rejects it after one byte of the document changed.
    auto const& signer = hierarchy().signer;
    folder_.write("signer.key", [&] {
        detail::bio_ptr const out{BIO_new(BIO_s_mem())};
        PEM_write_bio_PrivateKey(out.get(), signer.key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr);
        char* data = nullptr;
        long const length = BIO_get_mem_data(out.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    }());
    folder_.write("signer.cer", signer.cert.encoded().as_chars());
    // The script writes a hash entry, a signature entry with the signature reversed, the
    // certificate and the big-endian signature, the first two behind an 8-character zero length,
    // into a deflated archive.
    std::string const script =
        "import hashlib, subprocess, sys, zipfile\n"
        "doc, key, cer = sys.argv[1:4]\n"
        "data = open(doc, 'rb').read()\n"
        "sig = subprocess.run(['openssl', 'dgst', '-sha1', '-sign', key], input=data,\n"
        "                     capture_output=True, check=True).stdout\n"
        "owner = 'alice.signer@example.org'\n"
        "with zipfile.ZipFile(doc + '.talvora', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('user.report.pdf.tvahsh', b'00000000' + hashlib.sha1(data).digest())\n"
        "    z.writestr(owner + '.report.pdf.tvasig', b'00000000' + sig[::-1])\n"
        "    z.writestr(owner + '.cer', open(cer, 'rb').read())\n"
        "    z.writestr(owner + '.report.pdf.tvap1s', sig)\n";
    auto const ran =
        run_command("python3 -c " + shell_quote(script) + " " + shell_quote(document_.string()) +
                    " " + shell_quote((folder_ / "signer.key").string()) + " " +
                    shell_quote((folder_ / "signer.cer").string()));
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
    auto results = verify(document_);
    ASSERT_EQ(results.hashes.size(), 1u);
    EXPECT_TRUE(results.hashes[0]->valid);
    EXPECT_EQ(results.signatures.size(), 1u);

    // Appending one byte, a full stop, makes the first hash entry fail while it stays listed, and
    // drops both signatures.
    folder_.write("report.pdf", "%PDF-1.7 the report.");
    results = verify(document_);
    EXPECT_FALSE(results.hashes[0]->valid);
    EXPECT_TRUE(results.signatures.empty());
}

TEST_F(file_verifier_test, entries_too_large_or_unreadable_leave_the_others_checked_alike) {
    // Evidence before and after entries that cannot all be kept for one reading of the
    // archive: more than one entry's worth of junk signatures, or a timestamp that inflates
    // beyond the limit. Everything else is checked as in an archive without them.
    auto const digest = [](std::string_view content) {
        // A hash entry framed as hash_document frames it: empty metadata, then the SHA-1 value.
        std::array<std::uint8_t, SHA_DIGEST_LENGTH> value{};
        SHA1(reinterpret_cast<unsigned char const*>(content.data()), content.size(), value.data());
        return data::length_prefixed_pair({}, value);
    };
    // Each junk signature is 9 MiB, 9 × 1,048,576 bytes, and there are two of them; the bomb is
    // one byte over the per-entry limit and all zeros.
    std::vector<std::uint8_t> const junk(9u << 20, 0x5A);
    std::vector<std::uint8_t> const bomb(data::max_entry_size + 1, 0);
    struct row {
        char const* what;
        std::vector<std::pair<std::wstring, std::span<std::uint8_t const>>> entries;
    };
    for (auto const& c : {
             row{"junk signatures",
                 {{L"a.report.pdf.tvasig", junk}, {L"b.report.pdf.tvasig", junk}}},
             row{"a timestamp that inflates too far", {{L"c.report.pdf.tvatsp", bomb}}},
         }) {
        // Each row rebuilds the document and archive from scratch: a hash, a signed and
        // timestamped set, the row's oversized entries, then a late hash entry after them.
        folder_.write("report.pdf", "%PDF-1.7 the report");
        std::filesystem::remove(archive_of(document_));
        hash_document(document_);
        sign_and_timestamp_document(document_, hierarchy().signer);
        for (auto const& [name, content] : c.entries) {
            add_entry(archive_of(document_), name, content);
        }
        add_entry(archive_of(document_), L"late.report.pdf.tvahsh",
                  digest("%PDF-1.7 the report").span());

        auto const results = verify(document_);
        EXPECT_TRUE(results.valid) << c.what;
        // Both hashes are listed and the one after the oversized entries is valid, so checking
        // goes on past them.
        ASSERT_EQ(results.hashes.size(), 2u) << c.what;
        EXPECT_TRUE(results.hashes[1]->valid) << c.what;
        EXPECT_EQ(results.signatures.size(), 1u) << c.what;
        ASSERT_EQ(results.timestamps.size(), 1u) << c.what;
        // The timestamp is still linked to its signature.
        EXPECT_TRUE(results.timestamps[0]->signature.lock()) << c.what;
    }
}

TEST_F(file_verifier_test, results_are_reused_unless_forced_or_invalid) {
    hash_document(document_);
    file_verification_results results;
    // false lets the verifier keep results that are already there.
    verifier_(document_, results, false);
    ASSERT_EQ(results.hashes.size(), 1u);
    results.hashes.clear(); // a reused run leaves the results as they are
    verifier_(document_, results, false);
    EXPECT_TRUE(results.hashes.empty());
    // true forces a new run that fills the hash list again.
    verifier_(document_, results, true);
    EXPECT_EQ(results.hashes.size(), 1u);
}

} // namespace
} // namespace talvora::pki
