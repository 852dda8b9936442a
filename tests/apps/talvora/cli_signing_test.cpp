// talvora cert import, sign and merge-to: keys from PKCS#12, passphrases from files and
// variables, the signer from a flag or the settings, merging copies' evidence.

#include "apps/talvora/cli_fixture.hpp"
#include "support/command.hpp"
#include "talvora/utils/utf.hpp"

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

using cli_signing = cli_test;

constexpr char const* signer_email = "alice.signer@example.org";

TEST_F(cli_signing, an_imported_key_signs_and_the_signature_verifies) {
    auto const thumbprint = import_signer();
    auto const listed = run({"cert", "list"});
    EXPECT_THAT(listed.out, HasSubstr("Display name  E-Mail"));
    EXPECT_THAT(listed.out, HasSubstr("Alice Signer"));
    EXPECT_THAT(listed.out, HasSubstr(signer_email));
    EXPECT_THAT(listed.out, HasSubstr("Talvora Test Signing CA"));
    EXPECT_THAT(listed.out, HasSubstr(thumbprint));

    write("a.txt", "the document");
    write("b.txt", "another document");
    // Thumbprints may be typed in lower case and with colons.
    std::string typed;
    for (std::size_t i = 0; i < thumbprint.size(); i += 2) {
        typed += (i == 0 ? "" : ":") + thumbprint.substr(i, 2);
    }
    for (auto& c : typed) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto const signed_ =
        run({"sign", "--cert", typed, "--passphrase-env", "KEY_PASSPHRASE", "a.txt", "b.txt"},
            with_passphrase);
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(signed_.out, "a.txt: signed\nb.txt: signed\n");
    EXPECT_THAT(signed_.out + signed_.err, Not(HasSubstr(key_passphrase)));
    std::string const owner = signer_email;
    EXPECT_THAT(entry_names(work() / "a.txt.talvora"),
                IsSupersetOf({owner + ".a.txt.tvasig", owner + ".cer", owner + ".a.txt.tvap1s"}));

    // openssl judges the big-endian signature over the document's bytes.
    auto const extract =
        run_command("cd " + shell_quote(work().string()) +
                    " && python3 -c \"import zipfile; z=zipfile.ZipFile('a.txt.talvora'); "
                    "open('sig.bin','wb').write(z.read('" +
                    owner +
                    ".a.txt.tvap1s')); "
                    "open('signer.der','wb').write(z.read('" +
                    owner +
                    ".cer'))\""
                    " && openssl x509 -inform DER -in signer.der -pubkey -noout > signer.pub"
                    " && openssl dgst -sha1 -verify signer.pub -signature sig.bin a.txt");
    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_THAT(extract.output, HasSubstr("Verified OK"));

    auto const verified = run({"verify", "a.txt", "b.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    EXPECT_THAT(verified.out,
                HasSubstr("  Signature status: The file is signed and the signature is valid\n"
                          "    Signer: Alice Signer <alice.signer@example.org>\n"
                          "    Issuer: Talvora Test Signing CA\n"
                          "    Thumbprint: " +
                          thumbprint +
                          "\n"
                          "    At current time: "));
    auto const json = run({"verify", "--json", "--require", "signature", "a.txt"});
    EXPECT_EQ(json.exit_code, 0) << json;
    EXPECT_EQ(json_query(json.out, "d['documents'][0]['signatures'][0]['signer']['thumbprint']"),
              thumbprint);
    EXPECT_EQ(json_query(json.out, "d['documents'][0]['signatures'][0]['signer']['email']"),
              signer_email);
    EXPECT_EQ(json_query(json.out, "d['documents'][0]['signatures'][0]['timestamp']"), "None");
}

// The certificates of the stores are shown, exported and removed by thumbprint.
TEST_F(cli_signing, certificates_are_shown_exported_and_removed) {
    auto const thumbprint = import_signer();
    auto const shown = run({"cert", "show", thumbprint});
    EXPECT_EQ(shown.exit_code, 0) << shown;
    for (std::string const& line :
         std::vector<std::string>{"Store:         My\n", "Display name:  Alice Signer\n",
                                  "E-Mail:        alice.signer@example.org\n",
                                  "Issuer name:   Talvora Test Signing CA\n",
                                  "Private key:   yes\n", "Hash:          " + thumbprint + "\n"}) {
        EXPECT_THAT(shown.out, HasSubstr(line));
    }
    // The chain of the PKCS#12 file went to the authorities' stores.
    EXPECT_THAT(run({"cert", "list", "--store", "ROOT"}).out, HasSubstr("Talvora Test Root"));
    EXPECT_THAT(run({"cert", "list", "--store", "CA"}).out, HasSubstr("Talvora Test Signing CA"));

    ASSERT_EQ(run({"cert", "export", "--pem", thumbprint, "exported.pem"}).exit_code, 0);
    auto const judged = run_command("openssl x509 -noout -fingerprint -sha1 -in " +
                                    shell_quote((work() / "exported.pem").string()));
    std::string colons;
    for (std::size_t i = 0; i < thumbprint.size(); i += 2) {
        colons += (i == 0 ? "" : ":") + thumbprint.substr(i, 2);
    }
    EXPECT_THAT(judged.output, HasSubstr(colons));

    EXPECT_EQ(run({"cert", "remove", thumbprint}).exit_code, 0);
    EXPECT_THAT(run({"cert", "list"}).out, Not(HasSubstr(thumbprint)));
    auto const gone = run({"cert", "show", thumbprint});
    EXPECT_EQ(gone.exit_code, 3) << gone;
    EXPECT_EQ(gone.err,
              "talvora: Certificate not found: The object or property could not be found.\n");
}

// Where the passphrase comes from, and what a wrong or missing one does: nothing is signed.
TEST_F(cli_signing, the_passphrase_comes_from_a_file_or_a_variable_and_a_wrong_one_fails) {
    auto const thumbprint = import_signer();
    write("right.pass", std::string{key_passphrase} + "\n");
    write("wrong.pass", "not it\n");
    struct row {
        std::vector<std::string> options;
        std::map<std::string, std::string> environment;
        int exit_code;
        std::string error; // part of the error line
    };
    for (auto const& c : {
             row{{"--passphrase-file", "right.pass"}, {}, 0, ""},
             row{{"--passphrase-env", "KEY_PASSPHRASE"}, with_passphrase, 0, ""},
             row{{"--passphrase-file", "wrong.pass"},
                 {},
                 3,
                 "talvora: Error acquiring cryptography service provider context: "},
             row{{"--passphrase-env", "KEY_PASSPHRASE"},
                 {{"KEY_PASSPHRASE", "guess"}},
                 3,
                 "talvora: Error acquiring cryptography service provider context: "},
             // No file, no variable, no terminal: the key stays locked.
             row{{"--passphrase-env", "UNSET_VARIABLE"}, {}, 3, "Error acquiring"},
             row{{}, {}, 3, "Error acquiring"},
         }) {
        std::filesystem::remove(work() / "a.txt.talvora");
        write("a.txt", "the document");
        auto arguments = std::vector<std::string>{"sign", "--cert", thumbprint};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("a.txt");
        auto const signed_ = run(arguments, c.environment);
        EXPECT_EQ(signed_.exit_code, c.exit_code) << signed_;
        EXPECT_THAT(signed_.err, HasSubstr(c.error));
        EXPECT_EQ(std::filesystem::exists(work() / "a.txt.talvora"), c.exit_code == 0);
        EXPECT_THAT(signed_.out + signed_.err, Not(HasSubstr(key_passphrase)));
    }
}

// --cert overrides PreSelectedCertHash for one run; the settings are only read.
TEST_F(cli_signing, the_signer_comes_from_the_flag_else_from_the_settings) {
    auto const thumbprint = import_signer();
    write("a.txt", "document");
    auto const no_signer =
        run({"sign", "--passphrase-env", "KEY_PASSPHRASE", "a.txt"}, with_passphrase);
    EXPECT_EQ(no_signer.exit_code, 2) << no_signer;
    EXPECT_THAT(no_signer.err, HasSubstr("no signer certificate"));

    write_settings({"PreSelectedCertHash = string:\"" + thumbprint + "\""});
    auto const settings_before = read_file(settings_file());
    auto const from_settings =
        run({"sign", "--passphrase-env", "KEY_PASSPHRASE", "a.txt"}, with_passphrase);
    EXPECT_EQ(from_settings.exit_code, 0) << from_settings;

    auto const unknown = run({"sign", "--cert", "00112233445566778899AABBCCDDEEFF00112233",
                              "--passphrase-env", "KEY_PASSPHRASE", "a.txt"},
                             with_passphrase);
    EXPECT_EQ(unknown.exit_code, 3) << unknown;
    EXPECT_THAT(unknown.err, HasSubstr("talvora: Certificate not found"));
    EXPECT_EQ(read_file(settings_file()), settings_before);
}

TEST_F(cli_signing, a_certificate_without_its_key_cannot_sign) {
    import_signer();
    write("other.pem", to_pem(hierarchy().signer_no_email.cert));
    ASSERT_EQ(run({"cert", "import", "other.pem"}).exit_code, 0);
    write("a.txt", "document");
    auto const signed_ =
        run({"sign", "--cert", utils::wide_to_utf8(hierarchy().signer_no_email.cert.thumbprint()),
             "a.txt"});
    EXPECT_EQ(signed_.exit_code, 3) << signed_;
    EXPECT_THAT(signed_.err, HasSubstr("talvora: Error acquiring cryptography service provider "
                                       "context"));
    EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));
}

// Signing a copy elsewhere and merging its archive gives the original the signature; an
// archive about other content adds nothing; each source left out is named with the reason;
// merging a copy again adds nothing; nothing merged is a failure.
TEST_F(cli_signing, merge_to_gathers_the_evidence_of_copies) {
    auto const thumbprint = import_signer();
    write("a.txt", "shared content");
    std::filesystem::create_directories(work() / "copy");
    write("copy/a.txt", "shared content");
    write("other.txt", "different content");
    ASSERT_EQ(run({"sign", "--cert", thumbprint, "--passphrase-env", "KEY_PASSPHRASE", "copy/a.txt",
                   "other.txt"},
                  with_passphrase)
                  .exit_code,
              0);
    ASSERT_EQ(run({"hash", "a.txt"}).exit_code, 0);
    ASSERT_EQ(run({"verify", "--require", "signature", "a.txt"}).exit_code, 1);

    auto const merged =
        run({"merge-to", "a.txt", "copy/a.txt.talvora", "gone.txt.talvora", "other.txt"});
    EXPECT_EQ(merged.exit_code, 3) << merged;
    EXPECT_EQ(merged.out, "copy/a.txt.talvora: merged into a.txt.talvora (3 entries)\n");
    EXPECT_EQ(merged.err, "talvora: gone.txt.talvora: not merged: it does not exist\n"
                          "talvora: other.txt.talvora: not merged: its signatures and "
                          "timestamps are not all valid for a.txt\n");
    auto const names = entry_names(work() / "a.txt.talvora");
    EXPECT_THAT(names, IsSupersetOf({std::string{"tester.a.txt.tvahsh"},
                                     std::string{signer_email} + ".a.txt.tvasig"}));
    EXPECT_THAT(names, Not(::testing::Contains(HasSubstr("other.txt"))));
    auto const verified = run({"verify", "--require", "hash,signature", "a.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;

    auto const again = run({"merge-to", "a.txt", "copy/a.txt"});
    EXPECT_EQ(again.exit_code, 0) << again;
    EXPECT_EQ(again.out, "copy/a.txt.talvora: merged into a.txt.talvora (nothing new, its 3 "
                         "entries were there already)\n");
    EXPECT_EQ(entry_names(work() / "a.txt.talvora"), names);

    auto const nothing = run({"merge-to", "--quiet", "a.txt", "other.txt"});
    EXPECT_EQ(nothing.exit_code, 3) << nothing;
    EXPECT_EQ(nothing.out, "");
    EXPECT_THAT(nothing.err, HasSubstr("talvora: a.txt: nothing was merged\n"));
    EXPECT_EQ(entry_names(work() / "a.txt.talvora"), names);

    auto const no_target = run({"merge-to", "missing.txt", "copy/a.txt.talvora"});
    EXPECT_EQ(no_target.exit_code, 3) << no_target;
    EXPECT_THAT(no_target.err, HasSubstr("talvora: missing.txt: Error opening file"));
    EXPECT_EQ(run({"merge-to", "a.txt", "a.txt.talvora"}).exit_code, 2);
}

} // namespace
} // namespace talvora::testing
