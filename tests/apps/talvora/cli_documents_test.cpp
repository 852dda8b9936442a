// talvora hash, hashstr and verify on documents without signatures: batches, companion
// files, folders, the exit rule and the JSON report.

#include "apps/talvora/cli_fixture.hpp"
#include "support/command.hpp"

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using cli_documents = cli_test;

TEST_F(cli_documents, hash_writes_an_entry_the_verification_reads_back) {
    write("a.txt", "hello\n");
    auto const hashed = run({"hash", "a.txt"});
    ASSERT_EQ(hashed.exit_code, 0) << hashed;
    EXPECT_EQ(hashed.out, "a.txt: hashed\n");
    EXPECT_THAT(entry_names(work() / "a.txt.talvora"), ElementsAre("tester.a.txt.tvahsh"));

    auto const verified = run({"verify", "a.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    // SHA-1 of "hello\n", as any tool computes it.
    EXPECT_EQ(verified.out, "a.txt\n"
                            "  Hash status: File integrity successfully verified\n"
                            "    Computed hash: f572d396fae9206628714fb2ce00f72e94f2258f\n"
                            "    Obtained hash: f572d396fae9206628714fb2ce00f72e94f2258f\n"
                            "  Signature status: Not checked\n"
                            "  Timestamp status: Not checked\n"
                            "  Result: passed\n");
    EXPECT_EQ(verified.err, "");
}

// Metadata options make one metadata document, hashed after the document and shown again
// by verify; --metadata takes a file's bytes exactly.
TEST_F(cli_documents, metadata_from_options_or_from_a_file) {
    write("a.txt", "content");
    write("meta.xml", "any bytes at all\x01");
    ASSERT_EQ(run({"hash", "--note", "first draft", "--place", "Bratislava", "a.txt"}).exit_code,
              0);
    write("b.txt", "content");
    ASSERT_EQ(run({"hash", "--metadata", "meta.xml", "b.txt"}).exit_code, 0);

    auto const verified = run({"verify", "--json", "a.txt", "b.txt"});
    ASSERT_EQ(verified.exit_code, 0) << verified;
    EXPECT_EQ(json_query(verified.out, "[(p['id'],p['value']) for p in "
                                       "d['documents'][0]['hashes'][0]['metadata']['properties']]"),
              "[('note', 'first draft'), ('sig_place', 'Bratislava')]");
    EXPECT_EQ(json_query(verified.out, "d['documents'][1]['hashes'][0]['metadata']"),
              "{'size': 17, 'properties': [], 'refused': None}");
    EXPECT_THAT(run({"verify", "a.txt"}).out, HasSubstr("    Text note: first draft\n"
                                                        "    Place of signing: Bratislava\n"));

    // Text from an archive cannot drive the terminal or break the report's lines.
    write("c.txt", "content");
    ASSERT_EQ(run({"hash", "--note",
                   "evil\xC2\x9B"
                   "31m\nnext line",
                   "c.txt"})
                  .exit_code,
              0);
    auto const shown = run({"verify", "c.txt"});
    EXPECT_THAT(shown.out, HasSubstr("    Text note: evil\\u009B31m\\nnext line\n"));
    // Control characters XML cannot hold are refused rather than stored unreadable.
    auto const refused = run({"hash", "--note", "bell\007", "c.txt"});
    EXPECT_EQ(refused.exit_code, 2) << refused;

    auto const both = run({"hash", "--metadata", "meta.xml", "--note", "x", "a.txt"});
    EXPECT_EQ(both.exit_code, 2) << both;

    // A --metadata file that cannot be read is named in the error.
    std::filesystem::create_directory(work() / "folder");
    for (auto const& [file, error] : std::vector<std::pair<std::string, std::string>>{
             {"missing.xml", "Error opening file: missing.xml: The file could not be found."},
             {"folder", "Error opening file: folder is a folder, not a file"},
         }) {
        auto const unread = run({"hash", "--metadata", file, "a.txt"});
        EXPECT_EQ(unread.exit_code, 3) << unread;
        EXPECT_EQ(unread.err, "talvora: " + error + "\n");
    }
}

// A companion file means its document, a folder the files directly in it, each once; a
// failing document does not stop the batch.
TEST_F(cli_documents, a_batch_goes_on_after_a_failure_and_exits_3) {
    write("a.txt", "a");
    write("b.txt", "b");
    std::filesystem::create_directories(work() / "folder" / "deeper");
    write("folder/c.txt", "c");
    write("folder/deeper/d.txt", "d");
    ASSERT_EQ(run({"hash", "a.txt"}).exit_code, 0);

    auto const batch = run({"hash", "a.txt.talvora", "missing.txt", "b.txt", "folder", "a.txt"});
    EXPECT_EQ(batch.exit_code, 3) << batch;
    EXPECT_EQ(batch.out, "a.txt: hashed\nb.txt: hashed\nfolder/c.txt: hashed\n");
    EXPECT_EQ(batch.err,
              "talvora: missing.txt: Error opening file: The file could not be found.\n");
    EXPECT_EQ(entry_names(work() / "a.txt.talvora").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(work() / "folder" / "deeper" / "d.txt.talvora"));

    // The folder again: c.txt.talvora stands for c.txt, which is hashed once more, not twice.
    auto const again = run({"hash", "folder"});
    EXPECT_EQ(again.out, "folder/c.txt: hashed\n") << again;
    EXPECT_FALSE(std::filesystem::exists(work() / "folder" / "c.txt.talvora.talvora"));
}

// On a terminal a batch shows "[i/n] document" on one line that each result and error
// line wipes first; off a terminal (every other test) there is no such line. The hashed
// documents are reported when their archives go to disk together, here at the end.
TEST_F(cli_documents, a_progress_line_runs_only_on_a_terminal) {
    write("a.txt", "a");
    write("b.txt", "b");
    auto const shown = run_on_terminal({"hash", "a.txt", "missing.txt", "b.txt"});
    EXPECT_EQ(shown.exit_code, 3) << shown;
    std::string const wipe = "\r\033[K";
    EXPECT_THAT(shown.out, HasSubstr(wipe + "[1/3] a.txt" + wipe));
    EXPECT_THAT(shown.out, HasSubstr(wipe + "[2/3] missing.txt" + wipe +
                                     "talvora: missing.txt: Error opening file"));
    EXPECT_THAT(shown.out, HasSubstr(wipe + "[3/3] b.txt" + wipe +
                                     "a.txt: hashed\r\nb.txt: hashed\r\n"));

    auto const plain = run({"hash", "a.txt", "b.txt"});
    EXPECT_EQ(plain.err, "");
    EXPECT_THAT(plain.out, Not(HasSubstr("[1/2]")));
}

// The exit rule of verify, one row per way to pass or fail.
TEST_F(cli_documents, verify_exit_status_follows_the_documented_rule) {
    write("hashed.txt", "kept");
    write("changed.txt", "before");
    write("bare.txt", "nothing recorded");
    write("damaged.txt", "x");
    write("damaged.txt.talvora", "this is no zip archive");
    ASSERT_EQ(run({"hash", "hashed.txt", "changed.txt"}).exit_code, 0);
    write("changed.txt", "after");

    struct row {
        std::vector<std::string> arguments;
        int exit_code;
        std::string failures; // as the JSON report lists them
    };
    for (auto const& c : {
             row{{"hashed.txt"}, 0, "[]"},
             row{{"--require", "hash", "hashed.txt"}, 0, "[]"},
             row{{"changed.txt"}, 1, "['hash-failed', 'no-evidence']"},
             row{{"bare.txt"}, 1, "['no-evidence']"},
             row{{"damaged.txt"}, 1, "['damaged', 'no-evidence']"},
             row{{"--require", "signature,timestamp", "hashed.txt"},
                 1,
                 "['missing-signature', 'missing-timestamp']"},
             row{{"--require", "trusted-timestamp", "hashed.txt"}, 1, "['untrusted-timestamp']"},
             row{{"missing.txt"}, 3, "['unreadable']"},
         }) {
        auto arguments = std::vector<std::string>{"verify", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto const verified = run(arguments);
        EXPECT_EQ(verified.exit_code, c.exit_code) << verified;
        EXPECT_EQ(json_query(verified.out, "d['documents'][0]['failures']"), c.failures)
            << verified;
        EXPECT_EQ(json_query(verified.out, "d['passed']"), c.failures == "[]" ? "True" : "False");

        arguments.erase(arguments.begin() + 1); // the same as a report for people
        auto const reported = run(arguments);
        EXPECT_EQ(reported.exit_code, c.exit_code) << reported;
        EXPECT_THAT(reported.out,
                    HasSubstr(c.failures == "[]" ? "  Result: passed\n" : "  Result: failed ("));
    }

    // Several documents: the worst of them decides, and every one is reported.
    auto const mixed = run({"verify", "hashed.txt", "missing.txt", "bare.txt"});
    EXPECT_EQ(mixed.exit_code, 3) << mixed;
    EXPECT_THAT(mixed.out, HasSubstr("bare.txt\n"));
    EXPECT_EQ(mixed.err,
              "talvora: missing.txt: Error opening file: The file could not be found.\n");
    EXPECT_EQ(run({"verify", "hashed.txt", "bare.txt"}).exit_code, 1);
}

TEST_F(cli_documents, a_changed_document_shows_both_hashes) {
    write("a.txt", "before");
    ASSERT_EQ(run({"hash", "a.txt"}).exit_code, 0);
    write("a.txt", "after");
    auto const verified = run({"verify", "a.txt"});
    EXPECT_EQ(verified.exit_code, 1);
    EXPECT_THAT(verified.out, HasSubstr("  Hash status: File integrity verification failed\n"));
    EXPECT_THAT(verified.out,
                HasSubstr("Obtained hash: 51de2b835bd35a67eb32dbcd3d77d4b96e5aa39d\n"));
    EXPECT_THAT(verified.out, HasSubstr("  Result: failed (hash-failed, no-evidence)\n"));
}

// Whatever bytes a file name holds, the JSON report stays valid JSON.
TEST_F(cli_documents, json_survives_file_names_that_are_not_utf8) {
    std::string const name = "odd\x01\"name\xFF\xC3\xA1.txt";
    write(name, "x");
    auto const verified = run({"verify", "--json", name});
    EXPECT_NE(verified.exit_code, 0) << verified; // the name cannot name archive entries
    EXPECT_EQ(json_query(verified.out, "ascii(d['documents'][0]['document'])"),
              R"('odd\x01"name\ufffd\xe1.txt')");
}

TEST_F(cli_documents, hashstr_prints_and_compares_hashes) {
    write("a.txt", "hello\n");
    write("b.txt", "");
    struct row {
        std::vector<std::string> arguments;
        int exit_code;
        std::string out;
    };
    for (auto const& c : {
             row{{"a.txt"}, 0, "f572d396fae9206628714fb2ce00f72e94f2258f  a.txt\n"},
             row{{"--md5", "a.txt", "b.txt"},
                 0,
                 "b1946ac92492d2347c6235b4d2611184  a.txt\n"
                 "d41d8cd98f00b204e9800998ecf8427e  b.txt\n"},
             row{{"--sha1", "--expect", "F572D396FAE9206628714FB2CE00F72E94F2258F", "a.txt"},
                 0,
                 "f572d396fae9206628714fb2ce00f72e94f2258f  a.txt\n"
                 "a.txt: The computed and the entered hashes match\n"},
             row{{"--md5", "--expect", "b1946ac92492d2347c6235b4d2611184", "a.txt", "b.txt"},
                 1,
                 "b1946ac92492d2347c6235b4d2611184  a.txt\n"
                 "a.txt: The computed and the entered hashes match\n"
                 "d41d8cd98f00b204e9800998ecf8427e  b.txt\n"
                 "b.txt: The computed and the entered hashes do not match\n"},
             row{{"a.txt", "missing.txt"}, 3, "f572d396fae9206628714fb2ce00f72e94f2258f  a.txt\n"},
             row{{"--md5", "--sha1", "a.txt"}, 2, ""},
         }) {
        auto arguments = std::vector<std::string>{"hashstr"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto const hashed = run(arguments);
        EXPECT_EQ(hashed.exit_code, c.exit_code) << hashed;
        EXPECT_EQ(hashed.out, c.out) << hashed;
    }
    // The hashes of the judge agree.
    auto const judge = run_command("sha1sum " + shell_quote((work() / "a.txt").string()));
    EXPECT_THAT(judge.output, HasSubstr("f572d396fae9206628714fb2ce00f72e94f2258f"));
}

TEST_F(cli_documents, every_command_answers_help_and_usage_mistakes_give_2) {
    for (std::string const command :
         {"hash", "hashstr", "sign", "timestamp", "signstamp", "verify", "merge-to"}) {
        auto const help = run({command, "--help"});
        EXPECT_EQ(help.exit_code, 0) << help;
        EXPECT_THAT(help.out, HasSubstr("Usage: talvora " + command + " "));
        EXPECT_THAT(help.out, HasSubstr("--help"));

        auto const no_files = run({command});
        EXPECT_EQ(no_files.exit_code, 2) << no_files;
        EXPECT_THAT(no_files.err, HasSubstr("Usage: talvora " + command));

        // A secret is never taken from the command line.
        auto const secret = run({command, "--passphrase", "hunter2", "a.txt"});
        EXPECT_EQ(secret.exit_code, 2) << secret;
        EXPECT_THAT(secret.err, HasSubstr("unknown option --passphrase"));
    }
    EXPECT_EQ(run({"--version"}).exit_code, 0);
    EXPECT_THAT(run({"--version"}).out, ::testing::StartsWith("talvora "));
    EXPECT_EQ(run({"nonsense"}).exit_code, 2);
    EXPECT_EQ(run({"verify", "--require", "beauty", "a.txt"}).exit_code, 2);
    EXPECT_THAT(run({"--help"}).out, Not(HasSubstr("unknown")));
}

} // namespace
} // namespace talvora::testing
