#pragma once

#include "cli/json_writer.hpp"
#include "cli/verification_report.hpp"
#include "talvora/pdf/checking/pdf_verification.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What 'talvora pdf verify' makes of the checks of a PDF file's signatures: the rule that
// passes or fails a file, the human report and the JSON report.
namespace talvora::cli {

// Why a file fails, as the stable codes of the JSON report:
//   unreadable             the file could not be opened or read
//   damaged                it is not a PDF file that can be read
//   no-signature           no signature field of its form holds a signature
//   signature-failed       a signature's byte range is not sound or its signature does not hold
//   changed-after-signing  bytes follow the last revision a signature covers
//   untrusted-signature, missing-timestamp, untrusted-timestamp
//                          what --require asked of every signature is not there
struct pdf_document_report {
    std::filesystem::path document;
    std::optional<pdf::checking::pdf_verification> results; // empty when unreadable
    std::wstring error_message;                             // why it was unreadable
    std::wstring error_detail;
    std::vector<std::string_view> failures;

    bool passed() const noexcept { return failures.empty(); }
};

// The requirements of --require a PDF file can meet: trusted-signature, timestamp and
// trusted-timestamp (asked of every signature); signature is always required. A usage error
// for hash.
requirements pdf_requirements(std::string_view list);

void judge_pdf(pdf_document_report& report, requirements const& required);

// The report for people: the file's path, then per signature its field, byte range, what
// it covers, digest, status, signer and timestamp, whether the file changed after the last
// signature, and "Result: passed" or "Result: failed (codes)".
void print_pdf_report(pdf_document_report const& report);

// One file as an object of the JSON report (schema in 'talvora pdf verify --help').
void write_pdf_report(json_writer& json, pdf_document_report const& report);

} // namespace talvora::cli
