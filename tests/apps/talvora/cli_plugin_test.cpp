// talvora plugin approve and list: approvals the host accepts, and what the host finds in
// each folder it searches.

#include "apps/talvora/cli_fixture.hpp"
#include "support/command.hpp"
#include "support/publisher_approval.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/utils/utf.hpp"

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using cli_plugins = cli_test;

// Approval signs the first plug-in and refuses the text file, so the run ends with 3 and writes no
// approval beside the refused file; openssl then checks the approval it did write.
TEST_F(cli_plugins, approved_plugins_are_listed_as_approved_and_others_with_the_reason) {
    // The signer is the development publisher's certificate, whose approvals the listing later
    // reports as accepted.
    auto const thumbprint = import_signer(development_publisher());
    auto const folder = work() / "plugins";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TEST_PLUGIN_FIRST_SIGNER, folder / "first.tvaplgsig");
    std::filesystem::copy_file(TEST_PLUGIN_SECOND_SIGNER, folder / "second.tvaplgsig");
    write("notes.txt", "not a plug-in");

    auto const approved = run({"plugin", "approve", "--cert", thumbprint, "--passphrase-env",
                               "KEY_PASSPHRASE", "plugins/first.tvaplgsig", "notes.txt"},
                              with_passphrase);
    EXPECT_EQ(approved.exit_code, 3) << approved;
    EXPECT_EQ(approved.out, "plugins/first.tvaplgsig: approved\n");
    EXPECT_THAT(approved.err, HasSubstr("notes.txt: Not a plug-in library"));
    EXPECT_FALSE(std::filesystem::exists(work() / "notes.txt.tvasig"));
    EXPECT_THAT(openssl_verdict_on_approval(folder / "first.tvaplgsig", work()),
                HasSubstr("Verified OK"));

    // With TALVORA_DIR set, the listing shows the program's folder and then that folder, each
    // plug-in with its kind, verdict and reason; the second plug-in was never approved and carries
    // no signature.
    auto const listed = run({"plugin", "list"}, {{"TALVORA_DIR", folder.string()}});
    EXPECT_EQ(listed.exit_code, 0) << listed;
    EXPECT_THAT(listed.out, HasSubstr(" (the program's folder)\n"));
    EXPECT_THAT(listed.out,
                HasSubstr(folder.string() +
                          " (TALVORA_DIR)\n"
                          "  first.tvaplgsig: signer plug-in, approved by the publisher's "
                          "signature: Recording signer first {first}\n"
                          "  second.tvaplgsig: signer plug-in, not approved: Error verifying "
                          "signature: The object carries no signature.\n"));

    // Without the variable, that folder is neither searched nor named.
    auto const without = run({"plugin", "list"});
    EXPECT_EQ(without.exit_code, 0) << without;
    EXPECT_THAT(without.out, Not(HasSubstr("TALVORA_DIR")));
}

// No --cert is a usage error, exit 2; a thumbprint that names no certificate fails at run time
// with 3. Neither run leaves an approval file.
TEST_F(cli_plugins, approving_needs_a_certificate_of_my) {
    write("first.tvaplgsig", "bytes");
    auto const without_cert = run({"plugin", "approve", "first.tvaplgsig"});
    EXPECT_EQ(without_cert.exit_code, 2) << without_cert;
    auto const unknown = run({"plugin", "approve", "--cert", "00", "first.tvaplgsig"});
    EXPECT_EQ(unknown.exit_code, 3) << unknown;
    EXPECT_THAT(unknown.err, HasSubstr("Certificate not found"));
    EXPECT_FALSE(std::filesystem::exists(work() / "first.tvaplgsig.tvasig"));
}

// A certificate issued by the test intermediate signs the plug-in with SHA-1 and a timestamp;
// openssl checks the detached .p7s against the plug-in's bytes with only the test root as trust
// anchor, and the listing then reports approval by its code signature.
TEST_F(cli_plugins, signed_files_get_code_signatures_that_openssl_and_the_programs_accept) {
    auto const vendor = make_certificate(
        {.common_name = "Plug-in Vendor", .extended_usages = {"1.3.6.1.5.5.7.3.3"}, .key_slot = 6},
        &hierarchy().intermediate);
    auto const thumbprint = import_signer(vendor);
    auto const folder = work() / "plugins";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TEST_PLUGIN_FIRST_SIGNER, folder / "first.tvaplgsig");
    test_tsa_server authority;

    auto const signed_files =
        run({"plugin", "sign", "--cert", thumbprint, "--tsa", utils::wide_to_utf8(authority.url()),
             "--digest", "sha1", "--passphrase-env", "KEY_PASSPHRASE", "plugins/first.tvaplgsig"},
            with_passphrase);
    EXPECT_EQ(signed_files.exit_code, 0) << signed_files;
    EXPECT_EQ(signed_files.out, "plugins/first.tvaplgsig: signed\n");
    // Exactly one timestamp request was made for the one file.
    EXPECT_EQ(authority.requests().size(), 1u);
    write("root.pem", to_pem(hierarchy().root.cert));
    // -binary keeps the content bytes as they are, and -purpose any lets openssl accept the signer
    // whatever its usages.
    auto const verdict =
        run_command("openssl cms -verify -binary -inform DER -purpose any -content " +
                    shell_quote((folder / "first.tvaplgsig").string()) + " -in " +
                    shell_quote((folder / "first.tvaplgsig.p7s").string()) + " -CAfile " +
                    shell_quote((work() / "root.pem").string()) + " -out /dev/null 2>&1");
    EXPECT_EQ(verdict.exit_code, 0) << verdict.output;

    auto const listed = run({"plugin", "list"}, {{"TALVORA_DIR", folder.string()}});
    EXPECT_THAT(listed.out, HasSubstr("  first.tvaplgsig: signer plug-in, approved by its code "
                                      "signature: Recording signer first {first}\n"));
}

// The default signer's certificate lacks the code-signing usage, so signing is refused with 3 and
// no .p7s is written.
TEST_F(cli_plugins, a_certificate_without_the_code_signing_usage_signs_nothing) {
    auto const thumbprint = import_signer(); // an e-mail signer's certificate
    write("first.tvaplgsig", "bytes");
    auto const refused = run({"plugin", "sign", "--cert", thumbprint, "first.tvaplgsig"});
    EXPECT_EQ(refused.exit_code, 3) << refused;
    EXPECT_THAT(refused.err, HasSubstr("it does not have the code-signing usage"));
    EXPECT_FALSE(std::filesystem::exists(work() / "first.tvaplgsig.p7s"));
}

} // namespace
} // namespace talvora::testing
