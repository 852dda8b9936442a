// talvora pdf verify: check the signatures of PDF files

#include "commands/pdf_verify_command.hpp"

#include "cli/json_writer.hpp"
#include "cli/pdf_verification_report.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"
#include "cli/verification_output.hpp"
#include "talvora/error/exceptions.hpp"

#include <algorithm>
#include <cstdio>

namespace talvora::cli {

// This help text describes the exit codes, failure codes and JSON members that judge_pdf and
// write_pdf_report produce. A change to either must be mirrored here, because scripts are told
// existing names keep their meaning.
command_spec const pdf_verify_spec{
    "pdf verify",
    "[--json] [--require KINDS] FILE...",
    "Checks every signature of PDF files.",
    {{"json", "", "print one JSON document for machines instead of the report for people"},
     {"require", "KINDS", "what every signature must also have, comma-separated (see below)"}},
    R"help(Every signature field of the file's form that holds a signature is checked, in the
order of the revisions they sign:
  - its byte range: two ranges from the file's first byte, the gap between them exactly
    the signature's /Contents string, the second ending at an end-of-file marker (%%EOF),
    so that the signature covers its revision of the file but itself ("sound");
  - its detached CMS signature over those bytes (digest SHA-1, SHA-256, ...), with the
    signer's certificate carried in the signature or found in a store;
  - whether the signer is trusted, as trusted-signature of 'talvora verify' requires,
    judged at the time of the signature's timestamp when that authority is trusted;
  - the timestamp token embedded in the signature over its signature value: whether it
    holds, its time and authority and whether the authority is trusted;
and whether the file was changed after the last signature (bytes follow the revision it
covers: an incremental update anyone may have appended).

KINDS, each asked of every signature, as 'talvora verify --help' describes them:
  trusted-signature  its signer is trusted;
  timestamp          it holds a timestamp token that verifies;
  trusted-timestamp  that token's authority is trusted.

Exit status:
  0  every file passed;
  1  some file failed: it is not a PDF file that can be read (damaged), it has no
     signature, a signature's byte range is not sound or its signature does not hold,
     bytes follow its last signed revision, or what --require asks is missing;
  2  wrong usage;
  3  some file could not be read at all (it is reported on stderr too).

JSON (--json) is one object on stdout, printed as each file is verified; new members may
be added, existing ones keep their names and meaning (their order is not part of it):
  {"format": "talvora-pdf-verify", "version": 1,
   "documents": [{
     "document": PATH, "passed": BOOL,
     "failures": [CODE...],        unreadable, damaged, no-signature, signature-failed,
                                   changed-after-signing, untrusted-signature,
                                   missing-timestamp, untrusted-timestamp
     "error": null | {"message": TEXT, "detail": TEXT},
     "size": BYTES|null, "signed_size": BYTES|null (the end of the last signed revision),
     "changed_after_signing": BOOL,
     "signatures": [{"field": TEXT, "sub_filter": TEXT,
                     "byte_range": [4 numbers]|null, "byte_range_sound": BOOL,
                     "byte_range_problem": TEXT, "revision_end": BYTES|null,
                     "covers_file": BOOL, "digest": TEXT,
                     SIGNATURE, "timestamp": null | {TIMESTAMP}}]}],
   "passed": BOOL}
  SIGNATURE and TIMESTAMP are the members of a signature and a timestamp of
  'talvora verify --json' but their "timestamp" and "signature" indexes.
Texts are UTF-8; bytes of a path or a field name that are not UTF-8 appear as U+FFFD.
)help"};

// Verifies each file in order. Each file's report is judged and printed or written as JSON before
// the next file is read, so output appears as the batch goes. The exit status comes from
// verification_output.
int pdf_verify_command(parsed_arguments const& arguments) {
    std::vector<std::filesystem::path> const files{arguments.positional().begin(),
                                                   arguments.positional().end()};
    // An empty file list is wrong usage, so no JSON document with zero entries is ever printed.
    if (files.empty()) {
        throw usage_error{"no PDF file given"};
    }
    // --require is parsed before any file is read, so a bad KINDS list fails with no output at
    // all. An absent --require is passed as the empty string.
    auto const required = pdf_requirements(arguments.value("require").value_or(""));
    bool const as_json = arguments.has("json");

    // One output object for the whole run. It chooses between the people's report and the JSON
    // document labelled "talvora-pdf-verify".
    verification_output output{as_json, "talvora-pdf-verify"};
    // Sized to the number of files, so show() can place file i of the total.
    progress_line progress{files.size()};
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A fresh report per file. No results or error text from an earlier file can leak into the
        // next one.
        pdf_document_report report;
        report.document = files[i];
        // The progress line is shown before the possibly slow verification and cleared before
        // anything is printed for the file.
        progress.show(i, report.document.string());
        // run_for reports a failure of the lambda on stderr. Its result is ignored here because
        // judge_pdf still judges the report, error included.
        run_for(report.document.string(), [&] {
            try {
                report.results = pdf::checking::verify_pdf_signatures(report.document);
            } catch (detailed_runtime_error const& error) {
                report.error_message = error.message();
                report.error_detail = error.details();
                throw;
            }
        });
        // Clearing before judging and output keeps the progress line from mixing with the report
        // lines.
        progress.clear();
        // judge_pdf sets passed and the failure codes from the results, the error and the required
        // kinds. It must run before output.add, which prints them.
        judge_pdf(report, required);
        // Both renderers are passed each time. verification_output uses the text one or the JSON
        // one according to as_json.
        output.add(
            report, [](pdf_document_report const& r) { print_pdf_report(r); },
            [](json_writer& json, pdf_document_report const& r) { write_pdf_report(json, r); });
    }
    // finish() closes the JSON document when there is one and returns the exit status for the
    // whole batch.
    return output.finish();
}

} // namespace talvora::cli
