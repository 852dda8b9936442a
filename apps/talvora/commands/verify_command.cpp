// talvora verify: check documents against their archives and companion files

#include "cli/command.hpp"
#include "cli/json_writer.hpp"
#include "cli/operation_options.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"
#include "cli/verification_output.hpp"
#include "cli/verification_report.hpp"
#include "commands/commands.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/utils/file_verifier.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

// This help text is the contract for the exit codes, failure codes and JSON members that judge and
// write_report produce. A change there must be mirrored here, since existing names keep their
// meaning within version 1.
command_spec const spec{
    "verify",
    "[--json] [--require KINDS] FILE...",
    "Verifies documents against their archives (FILE.talvora) and companion files.",
    {{"json", "", "print one JSON document for machines instead of the report for people"},
     {"require", "KINDS",
      "kinds of evidence every document must have, comma-separated (see below)"}},
    R"help(KINDS, and what a document that passes with each is guaranteed to have:
  hash               a hash entry that matches the document's bytes (and its metadata).
  signature          a signature over the document's bytes (and its metadata) that verifies
                     with the certificate stored with it. That proves only that the key of
                     that certificate signed: anyone can make a certificate carrying any
                     name and e-mail address, and it may have been expired or revoked.
  trusted-signature  such a signature whose signer is trusted: the signer's certificate
                     chains to a certificate of the store ROOT (the system's roots
                     included) or Trust, through certificates of CA, every certificate of
                     the chain was within its validity period at signing time, and the
                     signer's certificate was not listed as revoked by then in a revocation
                     list imported with 'talvora cert import' (when no list of its issuer was
                     imported, revocation is not known and does not count against it).
                     Signing time is the time of the signature's own timestamp when that
                     timestamp's authority is trusted, else the moment of verification.
  timestamp          a timestamp that the authority granted for the document's current
                     bytes (or for a signature), with a signature that verifies.
  trusted-timestamp  such a timestamp whose authority's own certificate is in one of the
                     stores Trust, CA, ROOT or My ('talvora cert import --store Trust
                     tsa.pem' trusts an authority).
A companion file stands for its document and a folder for the files directly in it.

Exit status:
  0  every document passed;
  1  some document failed: its archive or a companion file could not be read to its end,
     a hash entry does not match it, nothing at all proves anything about it (no valid
     hash, signature or timestamp), or a kind named by --require has no valid result;
  2  wrong usage;
  3  some document could not be read at all (it is reported on stderr too).
Signatures and timestamps that do not verify are not listed: a document whose only
signature is broken shows "Signature status: Not checked", and fails only when nothing
else proves anything about it or --require asks for a signature.

The report for people gives per document its path, then for each result its status text
and details (signer, issuer, the certificate's status now and at the time of the
timestamp, whether the signer is trusted as trusted-signature above requires and the time
that was judged at, the authority, the timestamp's time in UTC and in local time,
metadata), then "Result: passed" or "Result: failed (CODES)". Text taken from documents,
archives, certificates and authorities is shown with line breaks, tabs and other
characters that act on a terminal escaped (\n, \t, \x1B, \u202E, ...), so it can never
make a line of its own.

JSON (--json) is one object on stdout, printed as each document is verified; new members
may be added, existing ones keep their names and meaning (their order is not part of it):
  {"format": "talvora-verify", "version": 1,
   "documents": [{
     "document": PATH, "passed": BOOL,
     "failures": [CODE...],           unreadable, damaged, hash-failed, no-evidence,
                                      missing-hash, missing-signature,
                                      untrusted-signature, missing-timestamp,
                                      untrusted-timestamp
     "error": null | {"message": TEXT, "detail": TEXT},   why it is unreadable or damaged
     "hashes": [{RESULT, "computed": HEX, "obtained": HEX, "metadata": METADATA}],
     "signatures": [{RESULT, "signer": CERT|null, "certificate_now": TEXT|null,
                     "certificate_at_signing": TEXT|null,
                     "trusted": BOOL, "trust_failure": TEXT, "trusted_at": TIME,
                     "metadata": METADATA, "timestamp": INDEX|null}],
     "timestamps": [{RESULT, "trusted": BOOL, "reply_status": TEXT, "failure": TEXT,
                     "time": ISO|null, "time_utc": TEXT|null, "time_local": TEXT|null,
                     "authority": TEXT, "certificate": CERT|null,
                     "signature": INDEX|null}]}],
   "passed": BOOL}                    every document passed
  RESULT    "status": TEXT (as in the report), "checked": BOOL, "valid": BOOL,
            "message": TEXT, "detail": TEXT
  CERT      {"name", "email", "issuer", "thumbprint" (upper-case hex),
             "not_before", "not_after" (ISO 8601, UTC)}
  METADATA  null | {"size": BYTES, "properties": [{"id", "name", "value"}],
                    "refused": null | TEXT (why the metadata is not shown)}
  INDEX     the position of the linked timestamp or signature in its list
  ISO       "YYYY-MM-DDTHH:MM:SS.mmmZ", the timestamp's time in UTC
  TIME      "YYYY-MM-DDTHH:MM:SSZ", in UTC
A signature's "trusted" is true when its signer is trusted as trusted-signature above
requires, "trusted_at" is the signing time that was judged at, "trust_failure" says why
the signer is not trusted ("" when it is). These three and "refused" were added within
version 1; readers of version 1 may ignore them.
Texts are UTF-8; bytes of a path that are not UTF-8 appear as U+FFFD.
)help"};

// Runs the verifier on one document inside run_for. It returns the report even when verification
// failed, so the caller can still judge and print it.
document_report verify_document(pki::file_verifier const& verifier,
                                std::filesystem::path const& document) {
    document_report report;
    report.document = document;
    run_for(report.document.string(), [&] {
        // The results are filled in a local and moved into the report only after the verifier
        // returns. A failure therefore leaves report.results as it was default-built.
        pki::file_verification_results results;
        try {
            verifier(report.document, results, true);
        } catch (detailed_runtime_error const& error) {
            report.error_message = error.message();
            report.error_detail = error.details();
            throw;
        }
        report.results = std::move(results);
    });
    return report;
}

// Parses --require, makes one verifier for every document, then verifies, judges and outputs each
// document in turn.
int verify_command(parsed_arguments const& arguments) {
    auto const documents = documents_of(arguments);
    // The requirements are parsed before any document is read, so a bad KINDS list fails with no
    // output.
    auto const required = parse_requirements(arguments.value("require").value_or(""));
    bool const as_json = arguments.has("json");
    // One verifier serves the whole batch. verify_document only borrows it.
    auto const verifier = pki::make_file_verifier();

    verification_output output{as_json, "talvora-verify"};
    progress_line progress{documents.size()};
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The progress line covers the verification and is cleared before the document's output.
        progress.show(i, documents[i].string());
        auto report = verify_document(verifier, documents[i]);
        progress.clear();
        // judge sets passed and the failure codes. It must run before output.add prints them.
        judge(report, required);
        // verification_output calls the text renderer or the JSON one, depending on --json.
        output.add(
            report, [](document_report const& r) { print_report(r); },
            [](json_writer& json, document_report const& r) { write_report(json, r); });
    }
    // finish() closes the JSON document when there is one and returns the batch's exit status.
    return output.finish();
}

} // namespace

// run_command parses the arguments against spec and then calls verify_command.
int run_verify(std::span<char const* const> arguments) {
    return run_command(spec, arguments, verify_command);
}

} // namespace talvora::cli
