// talvora pdf sign: a batch of PDF files signed in place, judged by pdfsig and qpdf, and
// files left as they were when signing fails or the tool is stopped while writing.
// talvora pdf verify: its verdicts on signed, changed and broken files beside pdfsig's.

#include "apps/talvora/cli_fixture.hpp"
#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;

// Reads the whole file in binary mode, so the bytes come back unchanged and can be compared
// exactly with what a test wrote or with the fixture's one-page PDF.
std::string contents_of(std::filesystem::path const& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Fixture for the pdf commands: each test gets a signer already imported, a way to build sign
// command lines for it, and a way to ask pdfsig about a file in the work folder.
class cli_pdf : public cli_test {
protected:
    // The signer is imported in the constructor, so its thumbprint is ready before any test body
    // runs; each test gets its own fixture and so its own import.
    cli_pdf() : thumbprint_{import_signer()} {}

    // Builds "pdf sign" with the imported certificate and a passphrase read from the variable
    // KEY_PASSPHRASE, which reaches the tool only when a test passes with_passphrase; the caller's
    // options and file names follow in the caller's order.
    std::vector<std::string> sign_arguments(std::vector<std::string> const& more) const {
        std::vector<std::string> arguments{
            "pdf", "sign", "--cert", thumbprint_, "--passphrase-env", "KEY_PASSPHRASE"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // Runs pdfsig with stderr merged into stdout, so any problem pdfsig prints lands in the same
    // text; its exit code is dropped and only the text is checked.
    std::string pdfsig(std::string const& name) const {
        return run_command("pdfsig " + shell_quote((work() / name).string()) + " 2>&1").output;
    }

    std::string thumbprint_;
};

// Exit code 3 with a partial stdout shows the batch kept going: the unreadable file in the middle
// is named on stderr, and both files around it are signed.
TEST_F(cli_pdf, a_batch_goes_on_past_a_file_that_cannot_be_signed) {
    write("a.pdf", pdf::testing::one_page_file());
    write("broken.pdf", "%PDF-1.4\nnothing else\n");
    write("b.pdf", pdf::testing::one_page_file());
    auto const signed_ = run(sign_arguments({"--no-timestamp", "--reason", "Approved (final)",
                                             "a.pdf", "broken.pdf", "b.pdf"}),
                             with_passphrase);
    EXPECT_EQ(signed_.exit_code, 3) << signed_;
    EXPECT_EQ(signed_.out, "a.pdf: signed\nb.pdf: signed\n");
    EXPECT_THAT(signed_.err, HasSubstr("broken.pdf"));
    // The failed file must still hold exactly the bytes written above, so a failed signing wrote
    // nothing into it.
    EXPECT_EQ(contents_of(work() / "broken.pdf"), "%PDF-1.4\nnothing else\n");
    for (auto const* name : {"a.pdf", "b.pdf"}) {
        auto const report = pdfsig(name);
        EXPECT_THAT(report, HasSubstr("Signature is Valid")) << report;
        EXPECT_THAT(report, HasSubstr("Total document signed")) << report;
        // PDF literal strings escape parentheses with a backslash, so the reason "Approved
        // (final)" is stored as "(Approved \(final\))"; the C++ literal doubles each backslash.
        EXPECT_THAT(contents_of(work() / name), HasSubstr("/Reason (Approved \\(final\\))"));
    }
}

// With --output the signed result goes to out.pdf while a.pdf keeps the fixture's bytes; exactly
// one request reaches the timestamp server, and pdfsig names SHA-256 as the digest.
TEST_F(cli_pdf, signs_into_another_file_with_a_timestamp_and_sha256) {
    test_tsa_server server;
    write("a.pdf", pdf::testing::one_page_file());
    auto const signed_ = run(sign_arguments({"--tsa", utils::wide_to_utf8(server.url()), "--digest",
                                             "sha256", "--output", "out.pdf", "a.pdf"}),
                             with_passphrase);
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(contents_of(work() / "a.pdf"), pdf::testing::one_page_file());
    EXPECT_EQ(server.requests().size(), 1u);
    auto const report = pdfsig("out.pdf");
    EXPECT_THAT(report, HasSubstr("Signature is Valid")) << report;
    EXPECT_THAT(report, HasSubstr("SHA-256")) << report;
}

// Two ways signing can fail once started: the authority refuses, or the process is cut off while
// writing. In both cases a.pdf must end holding the fixture's bytes.
TEST_F(cli_pdf, a_refusing_authority_or_a_full_disk_leaves_the_file_as_it_was) {
    test_tsa_server server;
    server.set_default_answer(tsa_answer::reject);
    write("a.pdf", pdf::testing::one_page_file());
    auto const refused =
        run(sign_arguments({"--tsa", utils::wide_to_utf8(server.url()), "a.pdf"}), with_passphrase);
    // A refused timestamp fails the run with 3 rather than letting it sign without one.
    EXPECT_EQ(refused.exit_code, 3) << refused;
    EXPECT_EQ(contents_of(work() / "a.pdf"), pdf::testing::one_page_file());

    // The file size limit stops the tool while it writes the signed copy.
    auto const stopped = wait(start(sign_arguments({"--no-timestamp", "a.pdf"}), with_passphrase,
                                    pdf::testing::one_page_file().size() + 1000));
    // Any nonzero code passes; what matters is the next check, that the limit, 1000 bytes above
    // the fixture's size, stopped the write before a signed copy replaced a.pdf.
    EXPECT_NE(stopped.exit_code, 0) << stopped;
    EXPECT_EQ(contents_of(work() / "a.pdf"), pdf::testing::one_page_file());
}

// The silent server keeps the tool waiting for its answer, which gives a fixed moment to kill it:
// after the copy is written and hashed, before it could be put in place.
TEST_F(cli_pdf, a_kill_while_the_signed_copy_is_being_made_leaves_the_file_as_it_was) {
    test_tsa_server server;
    server.set_default_answer(tsa_answer::silence);
    write("a.pdf", pdf::testing::one_page_file());
    auto const signing = start(
        sign_arguments({"--tsa", utils::wide_to_utf8(server.url()), "a.pdf"}), with_passphrase);
    // The copy is written and hashed before the authority is asked; it waits for the answer.
    for (int tries = 0; server.requests().empty() && tries < 6000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    // The poll above gives up after 6000 tries of 10 ms, about a minute; asserting one request
    // stops the test here, so SIGKILL is only sent once the tool is known to be waiting.
    ASSERT_EQ(server.requests().size(), 1u);
    ::kill(signing.pid, SIGKILL);
    // A process ended by a signal is reported by wait as exit code -1.
    EXPECT_EQ(wait(signing).exit_code, -1);
    EXPECT_EQ(contents_of(work() / "a.pdf"), pdf::testing::one_page_file());
    // Counting every entry but a.pdf, rather than looking for one name, keeps the check
    // independent of what the unfinished copy is called.
    auto const other_files = std::count_if(
        std::filesystem::directory_iterator{work()}, std::filesystem::directory_iterator{},
        [](auto const& entry) { return entry.path().filename() != "a.pdf"; });
    EXPECT_EQ(other_files, 1); // the unfinished copy, never renamed over the file
}

// Each run must be refused as a usage error, exit 2: an unsupported digest, a timestamp server
// together with --no-timestamp, and --output with two inputs even when both are the same file.
TEST_F(cli_pdf, contradicting_or_unknown_options_are_usage_errors) {
    write("a.pdf", pdf::testing::one_page_file());
    EXPECT_EQ(run(sign_arguments({"--digest", "md5", "a.pdf"})).exit_code, 2);
    EXPECT_EQ(
        run(sign_arguments({"--tsa", "http://127.0.0.1:1/", "--no-timestamp", "a.pdf"})).exit_code,
        2);
    EXPECT_EQ(run(sign_arguments({"--output", "o.pdf", "a.pdf", "a.pdf"})).exit_code, 2);
    // After the three refused runs a.pdf still holds the fixture's bytes.
    EXPECT_EQ(contents_of(work() / "a.pdf"), pdf::testing::one_page_file());
}

// What pdfsig says of each signature: whether it is valid and covers the whole file.
struct pdfsig_verdict {
    bool valid = false;
    bool total = false;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of verdicts.
    friend bool operator==(pdfsig_verdict const&, pdfsig_verdict const&) = default;
};

// Splits pdfsig's report at each "Signature #N:" heading and judges each section by the two
// phrases it holds. Example: headings at offsets 10 and 200 of a 400-byte report give starts {10,
// 200, 400} and sections [10, 200) and [200, 400). Text before the first heading is skipped; a
// report with no heading gives an empty vector.
std::vector<pdfsig_verdict> pdfsig_verdicts(std::string const& report) {
    std::vector<pdfsig_verdict> verdicts;
    std::regex const start{"Signature #[0-9]+:"};
    std::vector<std::size_t> starts;
    for (std::sregex_iterator it{report.begin(), report.end(), start}, end; it != end; ++it) {
        starts.push_back(static_cast<std::size_t>(it->position()));
    }
    // The report's size is the final boundary, so the last section runs to the end of the text.
    starts.push_back(report.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::string const section = report.substr(starts[i], starts[i + 1] - starts[i]);
        verdicts.push_back({section.find("Signature is Valid") != std::string::npos,
                            section.find("Total document signed") != std::string::npos});
    }
    return verdicts;
}

// One byte of the file replaced.
std::string with_byte(std::string bytes, std::string_view near, char replacement) {
    // Only the first byte of the first occurrence of `near` changes and the length stays, so every
    // offset in the file is kept: "200]" with '3' becomes "300]".
    bytes[bytes.find(near)] = replacement;
    return bytes;
}

// The last signature's /ByteRange with its last length shortened by `shorter` bytes, the
// field kept at its width.
std::string with_shorter_range(std::string bytes, std::uint64_t shorter) {
    // A match is required: with none, last.str(3) is empty and std::stoull throws.
    std::smatch match;
    std::string::const_iterator from = bytes.begin();
    std::smatch last;
    std::regex const range{R"(\[0 (\d+) (\d+) (\d+)\])"};
    // Each search resumes after the previous match, so when none remains `last` holds the final
    // ByteRange in file order, the last signature's.
    while (std::regex_search(from, bytes.cend(), match, range)) {
        last = match;
        from = match.suffix().first;
    }
    std::string const old_text = last.str(0);
    // Example: "[0 100 200 300]" shortened by 9 becomes "[0 100 200 291]", one character shorter,
    // so one space goes in front and the field keeps its 15 characters.
    std::string new_text = "[0 " + last.str(1) + " " + last.str(2) + " " +
                           std::to_string(std::stoull(last.str(3)) - shorter) + "]";
    new_text = std::string(old_text.size() - new_text.size(), ' ') + new_text;
    // position(0) counts from where this search began, so the distance from the string's start to
    // the search start (prefix().first) is added to get the absolute offset.
    auto const at =
        static_cast<std::size_t>(last.position(0) + (last.prefix().first - bytes.cbegin()));
    // A same-size replacement leaves every later offset in the file where it was.
    bytes.replace(at, old_text.size(), new_text);
    return bytes;
}

// Adds helpers for verify tests: sign a file in place, and run "pdf verify --json" on several
// files at once.
class cli_pdf_verify : public cli_pdf {
protected:
    // The ASSERT only leaves this helper on failure; the calling test goes on with the failure
    // recorded.
    void sign(std::string const& name, std::vector<std::string> const& options) {
        auto arguments = options;
        arguments.push_back(name);
        auto const signed_ = run(sign_arguments(arguments), with_passphrase);
        ASSERT_EQ(signed_.exit_code, 0) << signed_;
    }

    // The expected exit code defaults to 1 because most calls here pass files that fail; since
    // EXPECT does not stop, the JSON is returned even when the code is wrong.
    std::string verify_json(std::vector<std::string> const& names,
                            std::map<std::string, std::string> const& environment = {},
                            int expected_exit = 1) {
        std::vector<std::string> arguments{"pdf", "verify", "--json"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        auto const verified = run(arguments, environment);
        EXPECT_EQ(verified.exit_code, expected_exit) << verified;
        return verified.out;
    }
};

// Five files: one signed once with the default digest, one signed twice with SHA-256 the second
// time, and three made from the first by appending bytes, changing one byte and shortening the
// last range.
TEST_F(cli_pdf_verify, agrees_with_pdfsig_on_signed_changed_and_cut_files) {
    write("sha1.pdf", pdf::testing::one_page_file());
    sign("sha1.pdf", {"--no-timestamp"});
    write("twice.pdf", pdf::testing::one_page_file());
    sign("twice.pdf", {"--no-timestamp"});
    sign("twice.pdf", {"--no-timestamp", "--digest", "sha256"});
    std::string const signed_bytes = contents_of(work() / "sha1.pdf");
    // The appended object is 20 bytes: 8 for "1 0 obj\n", 5 for "<<>>\n" and 7 for "endobj\n",
    // which the size check at the end expects.
    write("appended.pdf", signed_bytes + "1 0 obj\n<<>>\nendobj\n");
    write("flipped.pdf", with_byte(signed_bytes, "200]", '3'));
    write("short_range.pdf", with_shorter_range(signed_bytes, 9));

    struct expected {
        char const* file;
        char const* failures;
        char const* digests;
    };
    // Cases are passed to verify in this order, so cases[i] is checked against documents[i] of the
    // JSON.
    expected const cases[] = {
        {"sha1.pdf", "[]", "['SHA-1']"},
        {"twice.pdf", "[]", "['SHA-1', 'SHA-256']"},
        {"appended.pdf", "['changed-after-signing']", "['SHA-1']"},
        {"flipped.pdf", "['signature-failed']", "['SHA-1']"},
        {"short_range.pdf", "['signature-failed']", "['SHA-1']"},
    };
    std::vector<std::string> names;
    for (auto const& each : cases) {
        names.emplace_back(each.file);
    }
    std::string const json = verify_json(names);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        std::string const document = "d['documents'][" + std::to_string(i) + "]";
        EXPECT_EQ(json_query(json, document + "['failures']"), cases[i].failures);
        EXPECT_EQ(json_query(json, "[s['digest'] for s in " + document + "['signatures']]"),
                  cases[i].digests);
        std::vector<pdfsig_verdict> ours;
        // The query yields two digits per signature, separated by spaces: "11 10" is a valid
        // covering signature followed by a valid partial one. The loop steps three characters: at
        // 0 it reads "11", at 3 it reads "10", at 6 it stops.
        std::string const verdicts = json_query(
            json, "' '.join(str(int(s['valid'])) + str(int(s['covers_file'])) for s in " +
                      document + "['signatures'])");
        for (std::size_t at = 0; at + 1 < verdicts.size(); at += 3) {
            ours.push_back({verdicts[at] == '1', verdicts[at + 1] == '1'});
        }
        auto const report = pdfsig(cases[i].file);
        // Our verdicts must match pdfsig's signature by signature, in the same order.
        EXPECT_EQ(ours, pdfsig_verdicts(report)) << report << json;
    }
    // Document 1 is twice.pdf: its first signature's revision ends before the second's.
    EXPECT_EQ(json_query(json, "d['documents'][1]['signatures'][0]['revision_end'] < "
                               "d['documents'][1]['signatures'][1]['revision_end']"),
              "True");
    // Document 2 is appended.pdf, whose signed part ends 20 bytes before the file does.
    EXPECT_EQ(json_query(json, "d['documents'][2]['size'] - d['documents'][2]['signed_size']"),
              "20");
    // Document 4 is short_range.pdf, whose shortened last range no longer reaches the file's end
    // marker.
    EXPECT_EQ(json_query(json, "d['documents'][4]['signatures'][0]['byte_range_problem']"),
              "The second byte range does not end at an end-of-file marker (%%EOF).");
}

// Signed with a timestamp from the test server and checked against the stores the import filled:
// the signer is trusted, the timestamp valid but its authority untrusted, so verification passes
// unless a trusted timestamp is required.
TEST_F(cli_pdf_verify, judges_the_signer_and_the_authority_through_the_users_stores) {
    test_tsa_server server;
    write("a.pdf", pdf::testing::one_page_file());
    sign("a.pdf", {"--tsa", utils::wide_to_utf8(server.url()), "--digest", "sha256"});

    std::string const trusted = verify_json({"a.pdf"}, {}, 0);
    std::string const signature = "d['documents'][0]['signatures'][0]";
    EXPECT_EQ(json_query(trusted, signature + "['trusted']"), "True");
    EXPECT_EQ(json_query(trusted, signature + "['signer']['thumbprint']"), thumbprint_);
    EXPECT_EQ(json_query(trusted, signature + "['timestamp']['valid']"), "True");
    EXPECT_EQ(json_query(trusted, signature + "['timestamp']['time'] is not None"), "True");
    EXPECT_EQ(json_query(trusted, signature + "['timestamp']['trusted']"), "False");
    EXPECT_EQ(json_query(trusted, signature + "['digest']"), "SHA-256");
    auto const report = pdfsig("a.pdf");
    // pdfsig sees one valid signature covering the whole file.
    EXPECT_EQ(pdfsig_verdicts(report), (std::vector<pdfsig_verdict>{{true, true}})) << report;
    auto const untrusted_authority =
        run({"pdf", "verify", "--json", "--require", "trusted-timestamp", "a.pdf"});
    // Requiring a trusted timestamp turns the untrusted authority into a failure, exit 1.
    EXPECT_EQ(untrusted_authority.exit_code, 1) << untrusted_authority;
    EXPECT_EQ(json_query(untrusted_authority.out, "d['documents'][0]['failures']"),
              "['untrusted-timestamp']");

    // With stores that know neither the signer's root nor the authority, the signature still
    // holds but its signer is not trusted.
    std::map<std::string, std::string> const empty_stores{
        {"TALVORA_STORE_DIR", (work() / "no-stores").string()}};
    std::string const untrusted = verify_json({"a.pdf"}, empty_stores, 0);
    EXPECT_EQ(json_query(untrusted, signature + "['valid']"), "True");
    EXPECT_EQ(json_query(untrusted, signature + "['trusted']"), "False");
    // Only a non-empty reason is required, not its wording.
    EXPECT_NE(json_query(untrusted, signature + "['trust_failure']"), "");
    // Without --json the result line for people names the failure in parentheses.
    auto const required =
        run({"pdf", "verify", "--require", "trusted-signature", "a.pdf"}, empty_stores);
    EXPECT_EQ(required.exit_code, 1) << required;
    EXPECT_THAT(required.out, HasSubstr("Result: failed (untrusted-signature)"));
}

// The plain report is checked fragment by fragment, so the order of its lines is not tested.
TEST_F(cli_pdf_verify, reports_each_signature_for_people) {
    write("a.pdf", pdf::testing::one_page_file());
    sign("a.pdf", {"--no-timestamp"});
    auto const verified = run({"pdf", "verify", "a.pdf"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    for (auto const* expected :
         {"Signature 1 of 1, field: signature", ", sound", "Covers: the whole file",
          "Digest: SHA-1", "Signature status: The file is signed and the signature is valid",
          "Timestamp status: none embedded", "Changed after the last signature: no",
          "Result: passed"}) {
        EXPECT_THAT(verified.out, HasSubstr(expected));
    }
}

TEST_F(cli_pdf_verify, fails_unsigned_and_damaged_files_and_cannot_read_missing_ones) {
    write("unsigned.pdf", pdf::testing::one_page_file());
    // A PDF header and a startxref pointing far past the few bytes that follow, so the file cannot
    // be a sound PDF.
    write("garbage.pdf", "%PDF-1.7\n\x01\x02 startxref 999999 %%EOF");
    std::string const json = verify_json({"unsigned.pdf", "garbage.pdf"});
    // One document per file, in argument order: no signature for the first, damaged for the
    // second, which also carries an error message.
    EXPECT_EQ(json_query(json, "[x['failures'] for x in d['documents']]"),
              "[['no-signature'], ['damaged']]");
    EXPECT_NE(json_query(json, "d['documents'][1]['error']['message']"), "");
    // A file that cannot be read fails the run with 3, not the 1 of a file that was read and
    // failed its checks.
    auto const missing = run({"pdf", "verify", "unsigned.pdf", "missing.pdf"});
    EXPECT_EQ(missing.exit_code, 3) << missing;
    EXPECT_THAT(missing.err, HasSubstr("missing.pdf"));
    // "hash" is not a requirement pdf verify takes, so it is a usage error, exit 2.
    EXPECT_EQ(run({"pdf", "verify", "--require", "hash", "unsigned.pdf"}).exit_code, 2);
}

} // namespace
} // namespace talvora::testing
