// talvora with a certificate whose key is on a software token: listed with where its key
// lives, signing archives and PDFs, authenticating to an HTTPS authority, and a wrong PIN.
// Outputs are judged by openssl and pdfsig as for keys kept in files.

#include "apps/talvora/cli_fixture.hpp"
#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/softhsm_token.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/utils/utf.hpp"

#include <filesystem>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The test signer's certificate and key on the token only; its chain in the stores.
class cli_token : public cli_test {
protected:
    // Only the chain goes into the stores, and the tool imports it without the token environment.
    // A failed import is recorded, but construction goes on.
    cli_token() {
        token.put(hierarchy().signer, "01");
        write("root.pem", to_pem(hierarchy().root.cert));
        write("ca.pem", to_pem(hierarchy().intermediate.cert));
        EXPECT_EQ(run({"cert", "import", "--store", "ROOT", "root.pem"}).exit_code, 0);
        EXPECT_EQ(run({"cert", "import", "--store", "CA", "ca.pem"}).exit_code, 0);
        // The signing tests name TOKEN_PIN through --passphrase-env, so the PIN is read from this
        // variable rather than from an argument.
        environment = token.environment();
        environment["TOKEN_PIN"] = softhsm_token::pin;
        write("a.txt", "the document");
    }

    // environment is read when this is called, so a change made earlier in a test takes effect, as
    // in the wrong-PIN test.
    cli_run run_with_token(std::vector<std::string> const& arguments) const {
        return run(arguments, environment);
    }

    softhsm_token token;
    std::map<std::string, std::string> environment;
    // The thumbprint is converted to UTF-8 because it is passed as a narrow argument and matched
    // against narrow output and the recorded client certificates.
    std::string const thumbprint = utils::wide_to_utf8(hierarchy().signer.cert.thumbprint());
};

// Without TALVORA_PKCS11_MODULES the tool loads the modules p11-kit is configured with; the
// software token registers itself there when it is installed (scripts/install-deps), and
// finds the test token through SOFTHSM2_CONF. The tool must also end cleanly once it has
// used the modules.
TEST_F(cli_token, the_modules_p11_kit_is_configured_with_are_used_and_left_cleanly) {
    // Without the registration file there is nothing for p11-kit to offer, so the test is skipped
    // rather than failed.
    if (!std::filesystem::exists("/usr/share/p11-kit/modules/softhsm2.module")) {
        GTEST_SKIP() << "the software token is not registered with p11-kit here";
    }
    // This is a copy, so only this run has TALVORA_PKCS11_MODULES set to left_out, and the token
    // configuration and PIN stay in place.
    auto configured = environment;
    configured["TALVORA_PKCS11_MODULES"] = left_out;

    auto const listed = run({"cert", "list"}, configured);
    EXPECT_EQ(listed.exit_code, 0) << listed;
    EXPECT_THAT(listed.out, HasSubstr("token Test token"));
    // Signing uses the key through those modules; the zero exit after it is the check that the
    // tool ended cleanly.
    auto const signed_ =
        run({"sign", "--cert", thumbprint, "--passphrase-env", "TOKEN_PIN", "a.txt"}, configured);
    EXPECT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(signed_.out, "a.txt: signed\n");
}

TEST_F(cli_token, the_list_shows_the_token_and_its_certificate_signs_archives) {
    auto const listed = run_with_token({"cert", "list"});
    EXPECT_EQ(listed.exit_code, 0) << listed;
    // MatchesRegex must match the whole output, so (.|\n)* on each side lets the signer's line sit
    // anywhere. [^\n]* keeps the label, the parenthesised text and the thumbprint on one line.
    EXPECT_THAT(listed.out,
                MatchesRegex("(.|\n)*Alice Signer .* token Test token \\(SoftHSM[^\n]*" +
                             thumbprint + "\n(.|\n)*"));

    write("b.txt", "another document");
    auto const signed_ = run_with_token(
        {"sign", "--cert", thumbprint, "--passphrase-env", "TOKEN_PIN", "a.txt", "b.txt"});
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(signed_.out, "a.txt: signed\nb.txt: signed\n");
    std::string const owner = "alice.signer@example.org";
    // Python's zipfile copies the signature and DER certificate entries, both named after the
    // signer's address, out of the archive. openssl then takes the certificate's public key and
    // checks the signature over b.txt with SHA-1.
    auto const judged =
        run_command("cd " + shell_quote(work().string()) +
                    " && python3 -c \"import zipfile; z=zipfile.ZipFile('b.txt.talvora'); "
                    "open('sig.bin','wb').write(z.read('" +
                    owner + ".b.txt.tvap1s')); open('signer.der','wb').write(z.read('" + owner +
                    ".cer'))\""
                    " && openssl x509 -inform DER -in signer.der -pubkey -noout > signer.pub"
                    " && openssl dgst -sha1 -verify signer.pub -signature sig.bin b.txt");
    EXPECT_THAT(judged.output, HasSubstr("Verified OK"));
    auto const verified = run_with_token({"verify", "a.txt", "b.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    EXPECT_THAT(verified.out, HasSubstr("The file is signed and the signature is valid"));

    // A certificate whose key is on the token is not removed: the tool exits with code 3 and a
    // message naming the token.
    auto const removed = run_with_token({"cert", "remove", thumbprint});
    EXPECT_EQ(removed.exit_code, 3) << removed;
    EXPECT_THAT(removed.err, HasSubstr("kept on the token \"Test token\""));
}

TEST_F(cli_token, a_token_key_signs_a_pdf_with_a_timestamp) {
    test_tsa_server server;
    write("a.pdf", pdf::testing::one_page_file());
    auto const signed_ =
        run_with_token({"pdf", "sign", "--cert", thumbprint, "--passphrase-env", "TOKEN_PIN",
                        "--tsa", utils::wide_to_utf8(server.url()), "--digest", "sha256", "a.pdf"});
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    // One signature means exactly one timestamp request.
    EXPECT_EQ(server.requests().size(), 1u);
    auto const report = run_command("pdfsig " + shell_quote((work() / "a.pdf").string()) + " 2>&1");
    EXPECT_THAT(report.output, HasSubstr("Signature is Valid")) << report.output;
    EXPECT_THAT(report.output, HasSubstr("Signer Certificate Common Name: Alice Signer"));
}

TEST_F(cli_token, a_token_key_authenticates_to_an_https_authority) {
    // The HTTPS server's root goes into ROOT before any connection is made; the test stops if this
    // import fails.
    write("https-root.pem", to_pem(test_tsa_server::https_root().cert));
    ASSERT_EQ(run({"cert", "import", "--store", "ROOT", "https-root.pem"}).exit_code, 0);
    // With a client certificate required, client_certificates records what the tool presented, and
    // the thumbprint shows it was the token's certificate.
    test_tsa_server server{{.https = true, .require_client_certificate = true}};
    auto const stamped =
        run_with_token({"timestamp", "--tsa", utils::wide_to_utf8(server.url()), "--auth-cert",
                        thumbprint, "--passphrase-env", "TOKEN_PIN", "a.txt"});
    EXPECT_EQ(stamped.exit_code, 0) << stamped;
    EXPECT_THAT(server.client_certificates(), ::testing::Contains(thumbprint));
}

TEST_F(cli_token, a_wrong_pin_fails_the_batch_and_writes_nothing) {
    // This replaces the PIN set by the constructor, for this run only.
    environment["TOKEN_PIN"] = "0000";
    auto const refused =
        run_with_token({"sign", "--cert", thumbprint, "--passphrase-env", "TOKEN_PIN", "a.txt"});
    EXPECT_EQ(refused.exit_code, 3) << refused;
    EXPECT_THAT(refused.err, HasSubstr("The PIN is not correct."));
    // A refused PIN leaves no archive behind.
    EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));
}

} // namespace
} // namespace talvora::testing
