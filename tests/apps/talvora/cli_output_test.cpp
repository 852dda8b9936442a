// Text from outside the tool on the terminal: names from certificates, file names and
// metadata from archives may hold control sequences and line breaks, and are shown escaped
// wherever they are printed, so they can neither drive the terminal nor forge a line.

#include "apps/talvora/cli_fixture.hpp"
#include "support/command.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <sstream>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using cli_output = cli_test;

// A common name that sets the window title, rings, returns to the line start, starts a new
// line and then changes the colour with an 8-bit CSI.
constexpr char const* hostile_name = "Evil\x1B]0;pwned\x07\r\nName\xC2\x9B"
                                     "31m";
constexpr char const* hostile_name_shown = "Evil\\x1B]0;pwned\\x07\\r\\nName\\u009B31m";

bool acts_on_terminal(std::string const& text) {
    return text.find_first_of("\x1B\x07\r") != std::string::npos ||
           text.find("\xC2\x9B") != std::string::npos;
}

std::vector<std::string> lines_starting(std::string const& text, std::string const& start) {
    std::vector<std::string> found;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(start)) {
            found.push_back(line);
        }
    }
    return found;
}

issued const& hostile_signer() {
    static issued const signer = make_certificate({.common_name = hostile_name,
                                                   .organization = "Talvora Tests",
                                                   .san_email = "evil@example.org",
                                                   .key_slot = 7},
                                                  &hierarchy().intermediate);
    return signer;
}

TEST_F(cli_output, certificate_names_are_shown_escaped_by_every_cert_command) {
    write("evil.pem", to_pem(hostile_signer().cert));
    auto const thumbprint = utils::wide_to_utf8(hostile_signer().cert.thumbprint());
    for (auto const& arguments : std::vector<std::vector<std::string>>{
             {"cert", "import", "--store", "CA", "evil.pem"},
             {"cert", "list", "--store", "CA"},
             {"cert", "show", "--store", "CA", thumbprint},
         }) {
        auto const shown = run(arguments);
        EXPECT_EQ(shown.exit_code, 0) << shown;
        EXPECT_THAT(shown.out, HasSubstr(hostile_name_shown)) << shown;
        EXPECT_FALSE(acts_on_terminal(shown.out + shown.err)) << shown;
    }
}

// The passphrase prompt names the certificate whose key it unlocks; typed on a terminal,
// the right passphrase signs.
TEST_F(cli_output, the_passphrase_prompt_shows_the_certificate_name_escaped) {
    auto const thumbprint = import_signer(hostile_signer());
    write("a.txt", "document");
    auto const signed_ = run_answering({"sign", "--cert", thumbprint, "a.txt"}, {key_passphrase});
    EXPECT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_THAT(signed_.out, HasSubstr(std::string{"Passphrase for the key of \""} +
                                       hostile_name_shown + "\": "));
    EXPECT_THAT(signed_.out, HasSubstr("a.txt: signed"));
    EXPECT_THAT(signed_.out, Not(HasSubstr(key_passphrase)));
    EXPECT_FALSE(acts_on_terminal(signed_.out.substr(0, signed_.out.find("\": ")))) << signed_;
}

TEST_F(cli_output, file_names_are_shown_escaped_by_hashstr) {
    std::string const name = "a\x1B[2Jb\nc.txt";
    write(name, "hello\n");
    auto const hashed =
        run({"hashstr", "--expect", "f572d396fae9206628714fb2ce00f72e94f2258f", name});
    EXPECT_EQ(hashed.exit_code, 0) << hashed;
    EXPECT_EQ(hashed.out, "f572d396fae9206628714fb2ce00f72e94f2258f  a\\x1B[2Jb\\nc.txt\n"
                          "a\\x1B[2Jb\\nc.txt: The computed and the entered hashes match\n");
}

// A metadata property's name holding line breaks cannot add a "Result: passed" line to the
// report of a document that fails.
TEST_F(cli_output, metadata_cannot_forge_a_line_of_the_report) {
    write("a.txt", "content");
    write("forged.xml", "<talvora><metadata><property id=\"note\" "
                        "name=\"Text note&#10;  Result: passed&#10;&#10;next.txt&#10;  "
                        "Hash status\">x</property></metadata></talvora>");
    ASSERT_EQ(run({"hash", "--metadata", "forged.xml", "a.txt"}).exit_code, 0);
    write("a.txt", "content changed");
    auto const verified = run({"verify", "a.txt"});
    EXPECT_EQ(verified.exit_code, 1) << verified;
    EXPECT_THAT(lines_starting(verified.out, "  Result: "),
                ::testing::ElementsAre("  Result: failed (hash-failed, no-evidence)"));
    EXPECT_THAT(verified.out, HasSubstr("    Text note\\n  Result: passed\\n\\nnext.txt\\n  "
                                        "Hash status: x\n"));
}

// The JSON report is printed document by document, the verdict on the whole batch after
// them; what is printed is one JSON document all the same, its documents in order.
TEST_F(cli_output, the_json_report_of_a_batch_is_one_document_with_the_verdict_last) {
    write("a.txt", "content");
    ASSERT_EQ(run({"hash", "a.txt"}).exit_code, 0);
    write("b.txt", "content");
    ASSERT_EQ(run({"hash", "b.txt"}).exit_code, 0);
    write("b.txt", "changed");
    auto const json = run({"verify", "--json", "a.txt", "b.txt", "missing.txt"});
    EXPECT_EQ(json.exit_code, 3) << json;
    EXPECT_EQ(json_query(json.out, "list(d)"), "['format', 'version', 'documents', 'passed']");
    EXPECT_EQ(json_query(json.out, "(d['format'], d['version'], d['passed'])"),
              "('talvora-verify', 1, False)");
    EXPECT_EQ(json_query(json.out, "[(x['document'], x['passed'], x['failures']) "
                                   "for x in d['documents']]"),
              "[('a.txt', True, []), ('b.txt', False, ['hash-failed', 'no-evidence']), "
              "('missing.txt', False, ['unreadable'])]");
    auto const passing = run({"verify", "--json", "a.txt"});
    EXPECT_EQ(passing.exit_code, 0) << passing;
    EXPECT_EQ(json_query(passing.out, "d['passed']"), "True");
}

// Metadata an XML library could not hold safely: refused when it is to be signed or
// hashed, shown as refused when an archive carries it. 100 000 nested elements fit in an
// archive of about 1 KB.
TEST_F(cli_output, metadata_beyond_the_limits_is_refused_and_never_parsed) {
    write("deep.xml", [] {
        std::string text;
        for (int i = 0; i < 100'000; ++i) {
            text += "<a>";
        }
        return text;
    }());
    write("a.txt", "content");
    auto const refused = run({"hash", "--metadata", "deep.xml", "a.txt"});
    EXPECT_EQ(refused.exit_code, 3) << refused;
    EXPECT_EQ(refused.err,
              "talvora: The metadata nests its elements more than 32 levels deep: deep.xml\n");
    EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));

    // Another tool writes the hash entry: the length-prefixed metadata and SHA-1 of the
    // document followed by it.
    auto const written = run_command(
        "cd " + shell_quote(work().string()) +
        " && python3 -c \"import hashlib, zipfile\n"
        "meta = open('deep.xml', 'rb').read()\n"
        "value = hashlib.sha1(open('a.txt', 'rb').read() + meta).digest()\n"
        "with zipfile.ZipFile('a.txt.talvora', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('tester.a.txt.tvahsh', b'%08X' % len(meta) + meta + value)\n\"");
    ASSERT_EQ(written.exit_code, 0);
    EXPECT_LT(std::filesystem::file_size(work() / "a.txt.talvora"), 2048u);
    auto const verified = run({"verify", "a.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    EXPECT_THAT(verified.out, HasSubstr("    Metadata: 300000 bytes, not shown: The metadata nests "
                                        "its elements more than 32 levels deep\n"));
    auto const json = run({"verify", "--json", "a.txt"});
    EXPECT_EQ(json_query(json.out, "d['documents'][0]['hashes'][0]['metadata']['refused']"),
              "The metadata nests its elements more than 32 levels deep");
}

} // namespace
} // namespace talvora::testing
