/*
 * Judges and reports the results of checking a PDF file's signatures. judge_pdf fills
 * report.failures with codes. It stops at the first of unreadable, damaged or no-signature, and
 * otherwise collects every failing check. print_pdf_report and write_pdf_report both read those
 * failures together with the results, so judge_pdf has to run before either of them. The human
 * report prints facts per signature to stdout, then says whether the file changed after the last
 * signature. The JSON report writes one object per file with the same facts, using null where a
 * value is unknown.
 */
#include "cli/pdf_verification_report.hpp"

#include "cli/arguments.hpp"
#include "cli/printable.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <cstdio>

namespace talvora::cli {
namespace {

using pdf::checking::pdf_signature_verification;

// Lenient conversion, so text taken from the file that is not well-formed still prints.
std::string text(std::wstring_view wide) {
    return text::wide_to_utf8_lenient(wide);
}

// Holds for an empty list; judge_pdf calls it only after files without signatures have been
// refused.
bool every(pdf::checking::pdf_verification const& results, auto&& holds) {
    return std::ranges::all_of(results.signatures, holds);
}

std::string byte_range_text(pdf_signature_verification const& signature) {
    auto const& values = signature.byte_range.values;
    if (!values) {
        return "none";
    }
    // Shows the four byte-range values as "[a b c d]".
    return "[" + std::to_string((*values)[0]) + " " + std::to_string((*values)[1]) + " " +
           std::to_string((*values)[2]) + " " + std::to_string((*values)[3]) + "]";
}

// Coverage is "unknown" without a sound byte range. Otherwise the signature covers the revision
// ending at covered_end: a size of 120000 with covered_end 100000 gives "the revision of its first
// 100000 bytes (20000 bytes follow it)".
std::string coverage_text(pdf_signature_verification const& signature, std::uint64_t size) {
    if (!signature.byte_range.sound) {
        return "unknown";
    }
    if (signature.covers(size)) {
        return "the whole file";
    }
    std::uint64_t const end = signature.byte_range.covered_end;
    return "the revision of its first " + std::to_string(end) + " bytes (" +
           std::to_string(size - end) + " bytes follow it)";
}

void print_signature_facts(pdf_signature_verification const& signature, std::size_t index,
                           std::size_t count, std::uint64_t size) {
    // The index is zero-based and printed one-based, so index 0 of 2 prints "Signature 1 of 2".
    report_line(
        2, "Signature " + std::to_string(index + 1) + " of " + std::to_string(count) + ", field: ",
        signature.field_name);
    report_line(4, "Byte range: ",
                byte_range_text(signature) +
                    (signature.byte_range.sound
                         ? ", sound"
                         : ", not sound: " + text(signature.byte_range.problem)));
    report_line(4, "Covers: ", coverage_text(signature, size));
    if (!signature.digest.empty()) {
        report_line(4, "Digest: ", signature.digest);
    }
    print_signature(*signature.signature);
    if (signature.timestamp) {
        print_timestamp(*signature.timestamp);
    } else {
        report_line(2, "Timestamp status: ", "none embedded");
    }
}

// A missing value is written as null instead of the key being left out, so every object carries
// the same keys.
void write_optional_number(json_writer& json, std::string_view key,
                           std::optional<std::uint64_t> value) {
    json.key(key);
    if (value) {
        json.number(static_cast<std::int64_t>(*value));
    } else {
        json.null();
    }
}

void write_signature(json_writer& json, pdf_signature_verification const& signature,
                     std::uint64_t size) {
    json.begin_object();
    json.key("field");
    json.string(std::string_view{signature.field_name});
    json.key("sub_filter");
    json.string(std::string_view{signature.sub_filter});
    json.key("byte_range");
    if (signature.byte_range.values) {
        json.begin_array();
        for (std::uint64_t const value : *signature.byte_range.values) {
            json.number(static_cast<std::int64_t>(value));
        }
        json.end_array();
    } else {
        json.null();
    }
    json.key("byte_range_sound");
    json.boolean(signature.byte_range.sound);
    json.key("byte_range_problem");
    json.string(signature.byte_range.problem);
    // Null unless the byte range is sound, matching "unknown" in the human report.
    write_optional_number(json, "revision_end",
                          signature.byte_range.sound
                              ? std::optional{signature.byte_range.covered_end}
                              : std::nullopt);
    json.key("covers_file");
    json.boolean(signature.covers(size));
    json.key("digest");
    json.string(std::string_view{signature.digest});
    // The signature's own fields are written into this same object, next to the keys above.
    write_signature_fields(json, *signature.signature);
    json.key("timestamp");
    if (signature.timestamp) {
        json.begin_object();
        write_timestamp_fields(json, *signature.timestamp);
        json.end_object();
    } else {
        json.null();
    }
    json.end_object();
}

void print_signatures(pdf::checking::pdf_verification const& results) {
    if (results.signatures.empty()) {
        report_line(2, "Signatures: ", "none");
        return;
    }
    for (std::size_t i = 0; i < results.signatures.size(); ++i) {
        print_signature_facts(results.signatures[i], i, results.signatures.size(),
                              results.file_size);
    }
    // A signed size of 0 prints "unknown", otherwise "no" unless the file changed. A 50000-byte
    // file signed up to 48000 prints "yes, 2000 bytes follow the last signed revision".
    std::uint64_t const signed_size = results.signed_size();
    std::string changed = signed_size == 0 ? "unknown" : "no";
    if (results.changed_after_signing()) {
        changed = "yes, " + std::to_string(results.file_size - signed_size) +
                  " bytes follow the last signed revision";
    }
    report_line(2, "Changed after the last signature: ", changed);
}

} // namespace

requirements pdf_requirements(std::string_view list) {
    // Starts from the shared parser and then refuses hash, which a PDF signature cannot meet.
    requirements required = parse_requirements(list);
    if (required.hash) {
        throw usage_error{"--require hash: a PDF file's signatures have no hash entries"};
    }
    return required;
}

void judge_pdf(pdf_document_report& report, requirements const& required) {
    // Cleared so that judging a report again does not repeat its codes. The first three failures
    // end judging as the only code, while the later checks each add their own code, so one file
    // can fail with several.
    report.failures.clear();
    if (!report.results) {
        report.failures.push_back("unreadable");
        return;
    }
    auto const& results = *report.results;
    if (!results.structure.valid) {
        report.failures.push_back("damaged");
        return;
    }
    if (results.signatures.empty()) {
        report.failures.push_back("no-signature");
        return;
    }
    if (!every(results, [](auto const& s) { return s.signature->valid; })) {
        report.failures.push_back("signature-failed");
    }
    if (results.changed_after_signing()) {
        report.failures.push_back("changed-after-signing");
    }
    if (required.trusted_signature &&
        !every(results, [](auto const& s) { return s.signature->signer_trusted; })) {
        report.failures.push_back("untrusted-signature");
    }
    // Needs a valid timestamp on every signature, and both timestamp requirements report
    // missing-timestamp when it is absent. untrusted-timestamp is checked only once stamped holds,
    // so the two codes never appear together, and its lambda reads tsa_trusted only after stamped
    // has found every timestamp.
    bool const stamped =
        every(results, [](auto const& s) { return s.timestamp && s.timestamp->valid; });
    if ((required.timestamp || required.trusted_timestamp) && !stamped) {
        report.failures.push_back("missing-timestamp");
    }
    if (required.trusted_timestamp && stamped &&
        !every(results, [](auto const& s) { return s.timestamp->tsa_trusted; })) {
        report.failures.push_back("untrusted-timestamp");
    }
}

void print_pdf_report(pdf_document_report const& report) {
    // The path comes from outside the tool and is made printable.
    output_line{}.outside(report.document.string()).print(stdout);
    if (!report.results) {
        print_error_line(report.error_message, report.error_detail);
    } else if (!report.results->structure.valid) {
        print_error_line(report.results->structure.message, report.results->structure.detail);
    } else {
        print_signatures(*report.results);
    }
    print_verdict(report.failures);
}

void write_pdf_report(json_writer& json, pdf_document_report const& report) {
    json.begin_object();
    // The head's error is the read error when there are no results, the structure's message and
    // detail when the file is damaged, and none otherwise.
    std::optional<report_error> error;
    if (!report.results) {
        error = report_error{report.error_message, report.error_detail};
    } else if (!report.results->structure.valid) {
        error = report_error{report.results->structure.message, report.results->structure.detail};
    }
    write_document_head(json, report.document, report.failures, error);
    // Without results, the remaining keys are written from a default-constructed verification so
    // that the object keeps all its keys; size is written as null in that case.
    static pdf::checking::pdf_verification const none;
    auto const& results = report.results ? *report.results : none;
    write_optional_number(json, "size",
                          report.results ? std::optional{results.file_size} : std::nullopt);
    // A signed size of 0 is written as null, the same case the human report prints as "unknown".
    write_optional_number(json, "signed_size",
                          results.signed_size() != 0 ? std::optional{results.signed_size()}
                                                     : std::nullopt);
    json.key("changed_after_signing");
    json.boolean(results.changed_after_signing());
    json.key("signatures");
    json.begin_array();
    for (auto const& signature : results.signatures) {
        write_signature(json, signature, results.file_size);
    }
    json.end_array();
    json.end_object();
}

} // namespace talvora::cli
