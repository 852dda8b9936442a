// talvora cert import, sign and merge-to: keys from PKCS#12, passphrases from files and
// variables, the signer from a flag or the settings, merging copies' evidence.

#include "apps/talvora/cli_fixture.hpp"
#include "support/command.hpp"
#include "talvora/utils/utf.hpp"

#include <array>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <openssl/x509v3.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

using cli_signing = cli_test;

// Names the owner in the archive's entry names and is the e-mail the listing, verify output and
// JSON show.
constexpr char const* signer_email = "alice.signer@example.org";

// Imports the signer, lists it, signs two files with its thumbprint typed in another form, and
// checks the result with openssl and with verify, in text and JSON.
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
    // Example: "AB12CD" becomes "AB:12:CD" here and "ab:12:cd" after the loop below.
    for (std::size_t i = 0; i < thumbprint.size(); i += 2) {
        typed += (i == 0 ? "" : ":") + thumbprint.substr(i, 2);
    }
    for (auto& c : typed) {
        // tolower takes an unsigned char value, hence the cast before it and the cast back to
        // char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto const signed_ =
        run({"sign", "--cert", typed, "--passphrase-env", "KEY_PASSPHRASE", "a.txt", "b.txt"},
            with_passphrase);
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(signed_.out, "a.txt: signed\nb.txt: signed\n");
    // The passphrase from the environment must never be echoed on stdout or stderr.
    EXPECT_THAT(signed_.out + signed_.err, Not(HasSubstr(key_passphrase)));
    std::string const owner = signer_email;
    // Each signed file's archive holds entries named by owner and file name; IsSupersetOf lets the
    // archive hold more than these.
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
    // A python one-liner pulls the raw signature and the signer's DER certificate out of the zip
    // archive; openssl takes the public key from the certificate and checks a SHA-1 signature over
    // a.txt's bytes.
    EXPECT_EQ(extract.exit_code, 0);
    EXPECT_THAT(extract.output, HasSubstr("Verified OK"));

    auto const verified = run({"verify", "a.txt", "b.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    // The block for a.txt must show status, signer, issuer and thumbprint in this order and
    // indentation, up to the time of the check.
    EXPECT_THAT(verified.out,
                HasSubstr("  Signature status: The file is signed and the signature is valid\n"
                          "    Signer: Alice Signer <alice.signer@example.org>\n"
                          "    Issuer: Talvora Test Signing CA\n"
                          "    Thumbprint: " +
                          thumbprint +
                          "\n"
                          "    At current time: "));
    // "--require signature" passes with 0; no timestamp was requested, so the JSON timestamp is
    // null, which the query prints as None.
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
    // show names the store and the key's kind; the import also put the PKCS#12 chain into ROOT and
    // CA.
    auto const thumbprint = import_signer();
    auto const shown = run({"cert", "show", thumbprint});
    EXPECT_EQ(shown.exit_code, 0) << shown;
    for (std::string const& line :
         std::vector<std::string>{"Store:         My\n", "Display name:  Alice Signer\n",
                                  "E-Mail:        alice.signer@example.org\n",
                                  "Issuer name:   Talvora Test Signing CA\n",
                                  "Private key:   file\n", "Hash:          " + thumbprint + "\n"}) {
        EXPECT_THAT(shown.out, HasSubstr(line));
    }
    // The chain of the PKCS#12 file went to the authorities' stores.
    EXPECT_THAT(run({"cert", "list", "--store", "ROOT"}).out, HasSubstr("Talvora Test Root"));
    EXPECT_THAT(run({"cert", "list", "--store", "CA"}).out, HasSubstr("Talvora Test Signing CA"));

    // openssl's SHA-1 fingerprint of the export, in colon form, must contain the thumbprint put
    // into the same form, so the thumbprint is the certificate's SHA-1 fingerprint.
    ASSERT_EQ(run({"cert", "export", "--pem", thumbprint, "exported.pem"}).exit_code, 0);
    auto const judged = run_command("openssl x509 -noout -fingerprint -sha1 -in " +
                                    shell_quote((work() / "exported.pem").string()));
    std::string colons;
    for (std::size_t i = 0; i < thumbprint.size(); i += 2) {
        colons += (i == 0 ? "" : ":") + thumbprint.substr(i, 2);
    }
    EXPECT_THAT(judged.output, HasSubstr(colons));

    // After removal the certificate is gone from the list, and show fails with 3 and the not-found
    // message.
    EXPECT_EQ(run({"cert", "remove", thumbprint}).exit_code, 0);
    EXPECT_THAT(run({"cert", "list"}).out, Not(HasSubstr(thumbprint)));
    auto const gone = run({"cert", "show", thumbprint});
    EXPECT_EQ(gone.exit_code, 3) << gone;
    EXPECT_EQ(gone.err,
              "talvora: Certificate not found: The object or property could not be found.\n");
}

// Where the passphrase comes from, and what a wrong or missing one does: nothing is signed,
// and the error says what went wrong and with which file or variable.
TEST_F(cli_signing, the_passphrase_comes_from_a_file_or_a_variable_and_a_wrong_one_fails) {
    // Each row signs a.txt with one passphrase source and checks the exit code, the exact stderr,
    // whether an archive exists, and that the passphrase never appears in the output.
    auto const thumbprint = import_signer();
    write("right.pass", std::string{key_passphrase} + "\n");
    // Only the first line counts and a CRLF ending is dropped like LF, so this file gives the
    // right passphrase.
    write("right-crlf.pass", std::string{key_passphrase} + "\r\nsecond line\n");
    write("wrong.pass", "not it\n");
    // The longest passphrase is read whole (and is wrong here); one more character is
    // refused rather than cut.
    write("longest.pass", std::string(1023, 'x') + "\r\n");
    write("too-long.pass", std::string(1024, 'x') + "\n");
    // A folder where a passphrase file is expected must fail reading with the system's message.
    std::filesystem::create_directory(work() / "folder");
    std::string const acquiring =
        "talvora: Error acquiring cryptography service provider context: ";
    std::string const reading = "talvora: Error reading passphrase: ";
    struct row {
        std::vector<std::string> options;
        std::map<std::string, std::string> environment;
        int exit_code;
        std::string error; // what stderr shows
    };
    // Exit 0 always comes with empty stderr; every failure is 3, with the key's error for a wrong
    // passphrase and the reading error, naming the file or variable, for a source that could not
    // be read.
    for (auto const& c : {
             row{{"--passphrase-file", "right.pass"}, {}, 0, ""},
             row{{"--passphrase-file", "right-crlf.pass"}, {}, 0, ""},
             row{{"--passphrase-env", "KEY_PASSPHRASE"}, with_passphrase, 0, ""},
             row{{"--passphrase-file", "wrong.pass"},
                 {},
                 3,
                 acquiring + "The passphrase is not correct.\n"},
             row{{"--passphrase-env", "KEY_PASSPHRASE"},
                 {{"KEY_PASSPHRASE", "guess"}},
                 3,
                 acquiring + "The passphrase is not correct.\n"},
             row{{"--passphrase-file", "longest.pass"},
                 {},
                 3,
                 acquiring + "The passphrase is not correct.\n"},
             row{{"--passphrase-file", "too-long.pass"},
                 {},
                 3,
                 reading + "too-long.pass: The passphrase is longer than 1023 characters.\n"},
             row{{"--passphrase-env", "KEY_PASSPHRASE"},
                 {{"KEY_PASSPHRASE", std::string(1024, 'x')}},
                 3,
                 reading + "KEY_PASSPHRASE: The passphrase is longer than 1023 characters.\n"},
             row{{"--passphrase-file", "missing.pass"},
                 {},
                 3,
                 reading + "missing.pass: The file could not be found.\n"},
             row{{"--passphrase-file", "folder"}, {}, 3, reading + "folder: Is a directory\n"},
             row{{"--passphrase-env", "UNSET_VARIABLE"},
                 {},
                 3,
                 reading + "UNSET_VARIABLE: The environment variable could not be found.\n"},
             // No file, no variable, no terminal: the key stays locked.
             row{{}, {}, 3, acquiring + "The operation was cancelled by the user.\n"},
         }) {
        // Each row starts with no archive and a fresh document, so the existence check reflects
        // that row alone.
        std::filesystem::remove(work() / "a.txt.talvora");
        write("a.txt", "the document");
        auto arguments = std::vector<std::string>{"sign", "--cert", thumbprint};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("a.txt");
        auto const signed_ = run(arguments, c.environment);
        EXPECT_EQ(signed_.exit_code, c.exit_code) << signed_;
        EXPECT_EQ(signed_.err, c.error);
        // An archive exists exactly when the row expects success.
        EXPECT_EQ(std::filesystem::exists(work() / "a.txt.talvora"), c.exit_code == 0);
        EXPECT_THAT(signed_.out + signed_.err, Not(HasSubstr(key_passphrase)));
    }
}

// A passphrase file may be a pipe, as a password manager or "<(...)" hands it over.
TEST_F(cli_signing, the_passphrase_file_may_be_a_pipe) {
    // A named pipe stands in for the passphrase file; mode 0600 leaves it to the owner.
    auto const thumbprint = import_signer();
    write("a.txt", "the document");
    auto const pipe = work() / "passphrase.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The writer waits for the reader and gives up by itself if none comes.
    ASSERT_EQ(run_command("(timeout 60 sh -c " +
                          shell_quote("printf '%s\\n' " + shell_quote(key_passphrase) + " > " +
                                      shell_quote(pipe.string())) +
                          " >/dev/null 2>&1 &)")
                  .exit_code,
              0);
    // The run gets no environment, so the pipe is the only source of the passphrase; opening it
    // for reading releases the background writer started above.
    auto const signed_ =
        run({"sign", "--cert", thumbprint, "--passphrase-file", "passphrase.fifo", "a.txt"});
    EXPECT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(signed_.out, "a.txt: signed\n");
}

// A PKCS#12 file that cannot be imported says why: its password is wrong, or it lacks
// the key or the certificate. Nothing is imported. Files made by the openssl tool.
TEST_F(cli_signing, a_pkcs12_file_that_cannot_be_imported_says_why) {
    // openssl makes a self-signed certificate and key, then three PKCS#12 files under the password
    // "transport": one complete, one with only the certificate, one with only the key.
    auto const made = run_command(
        "cd " + shell_quote(work().string()) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem"
        " -subj /CN=Other -days 2 2>/dev/null"
        " && openssl pkcs12 -export -in cert.pem -inkey key.pem -passout pass:transport"
        " -out full.p12"
        " && openssl pkcs12 -export -in cert.pem -nokeys -passout pass:transport -out no-key.p12"
        " && openssl pkcs12 -export -inkey key.pem -nocerts -passout pass:transport"
        " -out no-cert.p12 2>/dev/null");
    ASSERT_EQ(made.exit_code, 0);
    write("transport.pass", "transport\n");
    write("wrong.pass", "not it\n");
    write("key.pass", "new passphrase\n");
    std::string const importing = ": Error importing certificate: ";
    // Each broken import fails with 3 and an error naming the file and the reason.
    for (auto const& [file, password, error] : std::vector<std::array<std::string, 3>>{
             {"full.p12", "wrong.pass", "The password of the PKCS#12 file is not correct."},
             {"no-key.p12", "transport.pass", "The PKCS#12 file holds no private key."},
             {"no-cert.p12", "transport.pass",
              "The PKCS#12 file holds no certificate of its private key."},
         }) {
        auto const refused = run(
            {"cert", "import", "--password-file", password, "--passphrase-file", "key.pass", file});
        EXPECT_EQ(refused.exit_code, 3) << refused;
        EXPECT_EQ(refused.err, "talvora: " + file + importing + error + "\n");
    }
    // None of the refused files left the certificate in the store; only the complete file with the
    // right password imports it.
    EXPECT_THAT(run({"cert", "list"}).out, Not(HasSubstr("Other")));
    auto const imported = run({"cert", "import", "--password-file", "transport.pass",
                               "--passphrase-file", "key.pass", "full.p12"});
    EXPECT_EQ(imported.exit_code, 0) << imported;
    EXPECT_THAT(run({"cert", "list"}).out, HasSubstr("Other"));
}

// A --store that names no store is a usage mistake of every cert command; a store whose
// folder cannot be read is an error, never an empty list.
TEST_F(cli_signing, store_names_are_checked_and_an_unreadable_store_is_an_error) {
    // Every cert command rejects an unknown store name with 2 and a message listing the four names
    // before the usage text.
    auto const thumbprint = import_signer();
    for (std::vector<std::string> const& arguments : {
             std::vector<std::string>{"cert", "import", "--store", "Bogus", "x.pem"},
             std::vector<std::string>{"cert", "list", "--store", "Bogus"},
             std::vector<std::string>{"cert", "show", "--store", "Bogus", thumbprint},
             std::vector<std::string>{"cert", "remove", "--store", "Bogus", thumbprint},
             std::vector<std::string>{"cert", "export", "--store", "Bogus", thumbprint, "x.cer"},
         }) {
        auto const misused = run(arguments);
        EXPECT_EQ(misused.exit_code, 2) << misused;
        EXPECT_THAT(misused.err,
                    ::testing::StartsWith(
                        "talvora: --store takes My, CA, ROOT or Trust, not 'Bogus'\nUsage: "));
    }
    // CRL is not one of the four names; "trust" in lower case is accepted.
    EXPECT_EQ(run({"cert", "list", "--store", "CRL"}).exit_code, 2);
    EXPECT_EQ(run({"cert", "list", "--store", "trust"}).exit_code, 0);

    // A regular file named My sits where the My store's folder belongs, and TALVORA_STORE_DIR
    // points the tool there.
    std::filesystem::create_directory(work() / "stores");
    write("stores/My", "a file where the folder belongs");
    std::map<std::string, std::string> const broken{
        {"TALVORA_STORE_DIR", (work() / "stores").string()}};
    std::string const folder = (work() / "stores" / "My").string();
    // Listing fails with 3 and prints nothing on stdout, rather than showing an empty list.
    auto const listed = run({"cert", "list"}, broken);
    EXPECT_EQ(listed.exit_code, 3) << listed;
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "talvora: Error opening certificate store: " + folder +
                              ": The folder name is not valid.\n");
    // Importing into the broken store fails the same way, with the imported file's name first.
    write("other.pem", to_pem(hierarchy().signer_no_email.cert));
    auto const imported = run({"cert", "import", "other.pem"}, broken);
    EXPECT_EQ(imported.exit_code, 3) << imported;
    EXPECT_EQ(imported.err, "talvora: other.pem: Error importing certificate: " + folder +
                                ": The folder name is not valid.\n");
}

// --cert overrides PreSelectedCertHash for one run; the settings are only read.
TEST_F(cli_signing, the_signer_comes_from_the_flag_else_from_the_settings) {
    // With no --cert and no setting, signing is a usage error, 2; the setting then supplies the
    // signer.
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

    // A --cert naming no imported certificate fails with 3 even though the settings name a usable
    // one, so the flag wins; the settings file stays byte for byte as written.
    auto const unknown = run({"sign", "--cert", "00112233445566778899AABBCCDDEEFF00112233",
                              "--passphrase-env", "KEY_PASSPHRASE", "a.txt"},
                             with_passphrase);
    EXPECT_EQ(unknown.exit_code, 3) << unknown;
    EXPECT_THAT(unknown.err, HasSubstr("talvora: Certificate not found"));
    EXPECT_EQ(read_file(settings_file()), settings_before);
}

// The certificate imported from PEM has no private key, so signing fails when the key is acquired
// and no archive is made.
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

// Anyone can make a certificate with Alice's names: its signature verifies and shows the
// same names, but only Alice's own certificate chains to a root the user trusts, which
// --require trusted-signature asks for.
TEST_F(cli_signing, only_a_chain_to_a_trusted_root_makes_a_signer_trusted) {
    // Made with no issuer, so the trust failure below calls it self-signed; it shares the display
    // name and subject e-mail of the real signer but carries a different e-mail attribute.
    auto const look_alike = make_certificate({.common_name = "Alice Signer",
                                              .organization = "Talvora Tests",
                                              .email_attribute = "alice@example.org",
                                              .san_email = signer_email,
                                              .key_slot = 8});
    auto const alice = import_signer();
    auto const impostor = import_signer(look_alike);
    write("a.txt", "the document");
    write("b.txt", "the document");
    // Both certificates sign, each its own document.
    for (auto const& [thumbprint, document] : {std::pair{alice, "a.txt"}, {impostor, "b.txt"}}) {
        ASSERT_EQ(
            run({"sign", "--cert", thumbprint, "--passphrase-env", "KEY_PASSPHRASE", document},
                with_passphrase)
                .exit_code,
            0);
    }
    struct row {
        char const* document;
        char const* require;
        int exit_code;
        std::string failures;
    };
    // Both signatures pass a plain signature requirement; only trusted-signature tells them apart,
    // failing the look-alike with 1.
    for (auto const& c : {
             row{"a.txt", "signature", 0, "[]"},
             row{"b.txt", "signature", 0, "[]"},
             row{"a.txt", "trusted-signature", 0, "[]"},
             row{"b.txt", "trusted-signature", 1, "['untrusted-signature']"},
         }) {
        auto const verified = run({"verify", "--json", "--require", c.require, c.document});
        EXPECT_EQ(verified.exit_code, c.exit_code) << verified;
        EXPECT_EQ(json_query(verified.out, "d['documents'][0]['failures']"), c.failures)
            << c.document << " " << c.require;
    }
    // Flattened over both documents in order: the real signer's signature is trusted, the
    // look-alike's is not, with the chain error as its reason.
    auto const json = run({"verify", "--json", "a.txt", "b.txt"});
    EXPECT_EQ(
        json_query(json.out, "[s['trusted'] for d in d['documents'] for s in d['signatures']]"),
        "[True, False]");
    EXPECT_EQ(json_query(json.out, "d['documents'][1]['signatures'][0]['trust_failure']"),
              "The certificate does not chain to a trusted root: self-signed certificate");

    // Both reports show this same signer line, so only the trust line tells them apart.
    std::string const shown_signer = "    Signer: Alice Signer <alice.signer@example.org>\n";
    auto const trusted = run({"verify", "a.txt"});
    EXPECT_THAT(trusted.out, HasSubstr(shown_signer));
    EXPECT_THAT(trusted.out, HasSubstr("    Signer trusted: yes\n"
                                       "    Trust judged at: "));
    EXPECT_THAT(trusted.out, HasSubstr(" (the time of this check)\n"));
    auto const untrusted = run({"verify", "b.txt"});
    EXPECT_THAT(untrusted.out, HasSubstr(shown_signer));
    EXPECT_THAT(untrusted.out, HasSubstr("    Signer trusted: no: The certificate does not chain "
                                         "to a trusted root: self-signed certificate\n"));
}

// A certificate that is not valid now still signs, with a warning on stderr; verification
// then does not trust the signer.
TEST_F(cli_signing, signing_with_an_expired_or_revoked_certificate_warns) {
    // Certificates issued by the test intermediate that differ in name, validity and serial: one
    // ended a day ago, one begins in a day, one is valid now but revoked on the list below.
    auto const now = testing::now();
    auto const with = [&](char const* name, clock_time from, clock_time until, long serial) {
        return make_certificate({.common_name = name,
                                 .organization = "Talvora Tests",
                                 .san_email = signer_email,
                                 .serial = serial,
                                 .not_before = from,
                                 .not_after = until,
                                 .key_slot = 3},
                                &hierarchy().intermediate);
    };
    long constexpr revoked_serial = 770'001;
    auto const expired = with("Expired Signer", now - 30 * day, now - day, 0);
    auto const early = with("Early Signer", now + day, now + 30 * day, 0);
    auto const revoked = with("Revoked Signer", now - 30 * day, now + 30 * day, revoked_serial);
    // The list, issued by the intermediate, revokes that serial a day ago with reason superseded,
    // which the warning spells out.
    write("list.crl",
          make_crl(hierarchy().intermediate, {{revoked_serial, CRL_REASON_SUPERSEDED, now - day}})
              .as_chars());
    struct row {
        issued const* signer;
        std::string warning; // empty: none
    };
    // The first row's signer is valid and gets no warning; the others still sign, with a warning
    // each.
    for (auto const& c : {
             row{&hierarchy().signer, ""},
             row{&expired, "Certificate not valid anymore"},
             row{&early, "Certificate not valid yet"},
             row{&revoked, "Certificate revoked (certificate has been superseded)"},
         }) {
        auto const thumbprint = import_signer(*c.signer);
        // The revocation list is imported again after each signer.
        ASSERT_EQ(run({"cert", "import", "list.crl"}).exit_code, 0);
        std::filesystem::remove(work() / "a.txt.talvora");
        write("a.txt", "the document");
        auto const signed_ =
            run({"sign", "--cert", thumbprint, "--passphrase-env", "KEY_PASSPHRASE", "a.txt"},
                with_passphrase);
        EXPECT_EQ(signed_.exit_code, 0) << signed_;
        EXPECT_EQ(signed_.out, "a.txt: signed\n");
        // A valid signer leaves stderr empty and the row ends here.
        if (c.warning.empty()) {
            EXPECT_EQ(signed_.err, "") << signed_;
            continue;
        }
        auto const name = utils::wide_to_utf8(c.signer->cert.name(pki::name_kind::display));
        // The warning names the certificate by display name and thumbprint, then the reason, and
        // says signing went ahead.
        EXPECT_EQ(signed_.err, "talvora: warning: the signer's certificate \"" + name + "\" (" +
                                   thumbprint + "): " + c.warning +
                                   "; signing anyway, but verification will not trust this "
                                   "signer\n");
        // Verification requiring a trusted signer then fails with 1 and repeats the same reason.
        auto const verified = run({"verify", "--require", "trusted-signature", "a.txt"});
        EXPECT_EQ(verified.exit_code, 1) << verified;
        EXPECT_THAT(verified.out, HasSubstr("    Signer trusted: no: The certificate was not good "
                                            "at that time: " +
                                            c.warning + "\n"));
    }
}

// Signing a copy elsewhere and merging its archive gives the original the signature; an
// archive about other content adds nothing; each source left out is named with the reason;
// merging a copy again adds nothing; nothing merged is a failure.
TEST_F(cli_signing, merge_to_gathers_the_evidence_of_copies) {
    // A copy of a.txt in another folder and other.txt are signed; a.txt itself only gets a hash,
    // so a signature requirement fails for it before merging.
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

    // Sources: the copy's archive, an archive that does not exist, and other.txt, named as a
    // document and read through its archive. Only the first merges; the other two are named on
    // stderr with reasons, and the run ends with 3.
    auto const merged =
        run({"merge-to", "a.txt", "copy/a.txt.talvora", "gone.txt.talvora", "other.txt"});
    EXPECT_EQ(merged.exit_code, 3) << merged;
    EXPECT_EQ(merged.out, "copy/a.txt.talvora: merged into a.txt.talvora (3 entries)\n");
    EXPECT_EQ(merged.err, "talvora: gone.txt.talvora: not merged: it does not exist\n"
                          "talvora: other.txt.talvora: not merged: its signatures and "
                          "timestamps are not all valid for a.txt\n");
    // a.txt's archive now holds its own hash entry and the copy's signature and nothing about
    // other.txt, so hash and signature both pass.
    auto const names = entry_names(work() / "a.txt.talvora");
    EXPECT_THAT(names, IsSupersetOf({std::string{"tester.a.txt.tvahsh"},
                                     std::string{signer_email} + ".a.txt.tvasig"}));
    EXPECT_THAT(names, Not(::testing::Contains(HasSubstr("other.txt"))));
    auto const verified = run({"verify", "--require", "hash,signature", "a.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;

    // Naming the copy by its document path reaches the same archive; its three entries are already
    // there, so the run succeeds and adds nothing.
    auto const again = run({"merge-to", "a.txt", "copy/a.txt"});
    EXPECT_EQ(again.exit_code, 0) << again;
    EXPECT_EQ(again.out, "copy/a.txt.talvora: merged into a.txt.talvora (nothing new, its 3 "
                         "entries were there already)\n");
    EXPECT_EQ(entry_names(work() / "a.txt.talvora"), names);

    // With only a non-matching source nothing merges, which fails with 3; --quiet empties stdout,
    // but the error still reaches stderr.
    auto const nothing = run({"merge-to", "--quiet", "a.txt", "other.txt"});
    EXPECT_EQ(nothing.exit_code, 3) << nothing;
    EXPECT_EQ(nothing.out, "");
    EXPECT_THAT(nothing.err, HasSubstr("talvora: a.txt: nothing was merged\n"));
    EXPECT_EQ(entry_names(work() / "a.txt.talvora"), names);

    // A missing target fails at run time with 3; merging a target's own archive into it is a usage
    // error, 2.
    auto const no_target = run({"merge-to", "missing.txt", "copy/a.txt.talvora"});
    EXPECT_EQ(no_target.exit_code, 3) << no_target;
    EXPECT_THAT(no_target.err, HasSubstr("talvora: missing.txt: Error opening file"));
    EXPECT_EQ(run({"merge-to", "a.txt", "a.txt.talvora"}).exit_code, 2);
}

} // namespace
} // namespace talvora::testing
