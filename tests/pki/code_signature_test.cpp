// Code signatures written for files (F + ".p7s"): judged by the openssl tool and by the
// check the plug-in host makes, with and without a timestamp of the signature.

#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/code_signature.hpp"
#include "talvora/pki/private_keys.hpp"

#include <fstream>

#include <gmock/gmock.h>

namespace talvora::pki {
namespace {

using ::testing::HasSubstr;
using testing::hierarchy;
using testing::raised_by;
using testing::read_file;
using testing::run_command;
using testing::shell_quote;

constexpr localisation::catalogue_message storing_failed{localisation::uncatalogued,
                                                         L"Cannot store the test key"};

// Fixture for signing the one plug-in file and judging its signature with both openssl and
// verify_trust.
class code_signing_test : public testing::store_fixture {
protected:
    // Makes the root and intermediate known through the system ROOT and CA stores so the host can
    // build the vendor chain. It sets the answer the passphrase prompt will get, and writes the
    // root as PEM for openssl's -CAfile.
    code_signing_test() {
        cert_store::open_system(L"ROOT").add(hierarchy().root.cert);
        cert_store::open_system(L"CA").add(hierarchy().intermediate.cert);
        passphrase_answer = "vendor key";
        std::ofstream{folder_ / "root.pem"} << testing::to_pem(hierarchy().root.cert);
    }

    // A certificate of "My" with its key, issued by the test hierarchy.
    static testing::issued in_my_store(testing::issued issued) {
        // The key is stored under the certificate's thumbprint with the same passphrase the
        // fixture answers (set in the constructor), so unlocking it for signing succeeds. The
        // certificate then goes into the system My store.
        private_keys::store(issued.cert.thumbprint(), *issued.key, "vendor key", storing_failed);
        cert_store::open_system(L"My").add(issued.cert);
        return issued;
    }

    // Builds a code-signing certificate issued by the test intermediate and valid from 20 hours
    // ago. not_after defaults to 30 days ahead. A past value gives a signer that has already
    // expired, as the timestamp test needs.
    static testing::issued vendor(testing::clock_time not_after = testing::now() +
                                                                  30 * testing::day) {
        return in_my_store(
            testing::make_certificate({.common_name = "Plug-in Vendor",
                                       .extended_usages = {code_signing_usage},
                                       .not_before = testing::now() - 20 * std::chrono::hours{1},
                                       .not_after = not_after,
                                       .key_slot = 6},
                                      &hierarchy().intermediate));
    }

    // What `openssl cms -verify` says of the file's code signature, trusting the test root.
    std::string openssl_verdict(std::filesystem::path const& file) const {
        // Verifies the detached DER signature against the file's bytes as content. -purpose any
        // keeps openssl's purpose check from refusing the code-signing leaf, and stderr is merged
        // so the verdict text lands in the output.
        auto const result = run_command(
            "openssl cms -verify -binary -inform DER -purpose any -content " +
            shell_quote(file.string()) + " -in " + shell_quote(code_signature_file(file).string()) +
            " -CAfile " + shell_quote((folder_ / "root.pem").string()) + " -out /dev/null 2>&1");
        // A nonzero exit is prefixed with "failed: " so callers can match on that word whatever
        // openssl itself printed.
        return result.exit_code == 0 ? result.output : "failed: " + result.output;
    }

    // Dumps the signature's CMS structure as text. Tests search it for the digest algorithm, the
    // carried chain and the timestamp attribute.
    std::string printed(std::filesystem::path const& file) const {
        return run_command("openssl cms -cmsout -print -inform DER -in " +
                           shell_quote(code_signature_file(file).string()))
            .output;
    }

    // Every test signs this file; its signature goes to code_signature_file(plugin_) in the
    // fixture folder.
    std::filesystem::path const plugin_ = folder_.write("vendor.tvaplgsig", "library bytes");
};

TEST_F(code_signing_test, openssl_and_the_host_accept_every_signature_written) {
    testing::test_tsa_server authority;
    auto const signer = vendor();
    struct row {
        signature_digest digest;
        bool timestamp;
        char const* digest_name;
    };
    for (auto const& r :
         {row{signature_digest::sha256, false, "sha256"},
          row{signature_digest::sha256, true, "sha256"}, row{signature_digest::sha1, false, "sha1"},
          row{signature_digest::sha1, true, "sha1"}}) {
        SCOPED_TRACE(std::string{r.digest_name} + (r.timestamp ? " with timestamp" : ""));
        // Each row signs the same file again, replacing the previous signature. An empty URL means
        // no timestamp is asked for.
        code_signer{{signer.cert, r.digest, r.timestamp ? authority.url() : L""}}.sign(plugin_);
        EXPECT_THAT(openssl_verdict(plugin_), HasSubstr("Verification successful"));
        auto const structure = printed(plugin_);
        EXPECT_THAT(structure, HasSubstr(std::string{"algorithm: "} + r.digest_name));
        EXPECT_THAT(structure, HasSubstr("Talvora Test Signing CA")); // the chain goes along
        // The timestamp token attribute must appear exactly when a TSA URL was given.
        EXPECT_EQ(structure.find("id-smime-aa-timeStampToken") != std::string::npos, r.timestamp);
        EXPECT_TRUE(verify_trust(plugin_, false));
    }
    // Only the two timestamped rows may have contacted the authority; the unstamped rows sent it
    // nothing.
    EXPECT_EQ(authority.requests().size(), 2u);

    // Appending one byte after the last signing changes the file's digest, so both openssl and the
    // host must now refuse that signature.
    std::ofstream{plugin_, std::ios::app} << "!";
    EXPECT_THAT(openssl_verdict(plugin_), HasSubstr("failed"));
    EXPECT_EQ(raised_by([&] { verify_trust(plugin_, false); }).code(),
              error_code::trust_e_bad_digest);
}

TEST_F(code_signing_test, a_certificate_without_the_code_signing_usage_is_refused_first) {
    auto const signer = in_my_store(hierarchy().signer);
    // Constructing code_signer on its own raises the error, before any sign call is made.
    auto const error = raised_by([&] { code_signer{{signer.cert}}; });
    EXPECT_EQ(error.code(), error_code::cert_e_wrong_usage);
    EXPECT_EQ(error.message(),
              L"The certificate cannot sign code: it does not have the code-signing usage.");
    EXPECT_EQ(prompts, 0); // its key was never unlocked
    // No signature file was written, since signing never started.
    EXPECT_FALSE(std::filesystem::exists(code_signature_file(plugin_)));
}

// A timestamp proves the signature existed while the signer's certificate was valid; without
// one (or with one made after the certificate expired) the certificate's validity now counts.
TEST_F(code_signing_test, a_timestamp_made_while_the_signer_was_valid_outlives_its_expiry) {
    // Expired an hour ago. The rows stamp two hours ago (while still valid), thirty minutes ago
    // (after expiry), or not at all.
    auto const expired = vendor(testing::now() - std::chrono::hours{1});
    struct row {
        char const* what;
        std::optional<testing::clock_time> stamped_at;
        bool trusted;
    };
    for (auto const& r : {
             row{"stamped before the expiry", testing::now() - std::chrono::hours{2}, true},
             row{"stamped after the expiry", testing::now() - std::chrono::minutes{30}, false},
             row{"not stamped", std::nullopt, false},
         }) {
        SCOPED_TRACE(r.what);
        // A fresh authority for each row, issuing tokens dated at stamped_at. Unstamped rows pass
        // an empty URL, so this authority is never asked.
        testing::test_tsa_server authority{{.token_time = r.stamped_at}};
        code_signer{{expired.cert, signature_digest::sha256, r.stamped_at ? authority.url() : L""}}
            .sign(plugin_);
        if (r.trusted) {
            EXPECT_TRUE(verify_trust(plugin_, false));
        } else {
            EXPECT_EQ(raised_by([&] { verify_trust(plugin_, false); }).code(),
                      error_code::cert_e_expired);
        }
    }
}

TEST_F(code_signing_test, a_failed_signing_leaves_the_signature_file_as_it_was) {
    testing::test_tsa_server authority;
    // Every timestamp request is refused, so signing with this authority's URL throws.
    authority.set_default_answer(testing::tsa_answer::reject);
    // An existing signature that the failed signing must leave untouched.
    folder_.write("vendor.tvaplgsig.p7s", "the earlier signature");
    EXPECT_THROW(
        code_signer({vendor().cert, signature_digest::sha256, authority.url()}).sign(plugin_),
        detailed_runtime_error);
    EXPECT_EQ(read_file(code_signature_file(plugin_)), "the earlier signature");
    // Lists every folder entry named like the plug-in plus a dot. Any other file left beside the
    // signature by the failed signing would show up next to the .p7s.
    std::vector<std::string> signature_files;
    for (auto const& entry : std::filesystem::directory_iterator{folder_.path()}) {
        if (entry.path().filename().string().starts_with("vendor.tvaplgsig.")) {
            signature_files.push_back(entry.path().filename().string());
        }
    }
    EXPECT_THAT(signature_files, ::testing::ElementsAre("vendor.tvaplgsig.p7s"));
}

} // namespace
} // namespace talvora::pki
