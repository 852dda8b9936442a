#pragma once

#include "cli/json_writer.hpp"
#include "cli/report.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What 'talvora verify' makes of the results of verifying documents: the rule that passes
// or fails a document, the human report and the JSON report.
namespace talvora::cli {

// The kinds of evidence --require asks every document to have, with a valid result.
struct requirements {
    bool hash = false;
    bool signature = false;
    bool trusted_signature = false; // a valid signature whose signer is trusted (signer_trusted)
    bool timestamp = false;
    bool trusted_timestamp = false; // a valid timestamp whose authority's certificate is in a store
};

// "hash,signature,trusted-signature,timestamp,trusted-timestamp" in any order and number;
// a usage error for anything else.
requirements parse_requirements(std::string_view list);

// Why a document fails, as the stable codes of the JSON report:
//   unreadable           the document itself could not be read
//   damaged              its archive or a companion file could not be read to its end
//   hash-failed          a hash entry does not match the document (or could not be checked)
//   no-evidence          no hash, signature or timestamp proves anything about it
//   missing-hash, missing-signature, untrusted-signature, missing-timestamp,
//   untrusted-timestamp
//                        what --require asked for is not there
struct document_report {
    std::filesystem::path document;
    std::optional<pki::file_verification_results> results; // empty when unreadable
    std::wstring error_message;                            // why it was unreadable
    std::wstring error_detail;
    std::vector<std::string_view> failures;

    bool passed() const noexcept { return failures.empty(); }
};

// Fills in the failures of a report under the rule above.
void judge(document_report& report, requirements const& required);

// The report for people: the document's path, then per result its status text and what
// stands behind it (signer, authority, times in UTC and local time, metadata), then
// "Result: passed" or "Result: failed (codes)".
void print_report(document_report const& report);

// One line of a report for people, indented: `label` is ours, `value` may come from a
// hostile file or certificate and is shown escaped.
void report_line(std::size_t indent, std::string_view label, std::string_view value);

// A signature's or timestamp's lines in the report for people: status, failure, signer or
// authority and what stands behind them.
void print_signature(pki::signature_verification_result const& signature);
void print_timestamp(pki::timestamp_verification_result const& timestamp);

// The members of a signature's or timestamp's JSON object (see 'talvora verify --help'),
// all but the index that links it to the other list.
void write_signature_fields(json_writer& json, pki::signature_verification_result const& signature);
void write_timestamp_fields(json_writer& json, pki::timestamp_verification_result const& timestamp);

// Why a document could not be read or understood, for the reports.
struct report_error {
    std::wstring message;
    std::wstring detail;
};

// "Error: message: detail" and "Result: passed" or "Result: failed (codes)" lines of a
// document's report for people.
void print_error_line(std::wstring_view message, std::wstring_view detail);
void print_verdict(std::vector<std::string_view> const& failures);

// The members a document's JSON object starts with: "document", "passed", "failures" and
// "error" (null, or its message and detail).
void write_document_head(json_writer& json, std::filesystem::path const& document,
                         std::vector<std::string_view> const& failures,
                         std::optional<report_error> const& error);

// One document as an object of the JSON report (schema in 'talvora verify --help').
void write_report(json_writer& json, document_report const& report);

} // namespace talvora::cli
