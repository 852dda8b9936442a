/*
 * Turns the results of checking one document into either an indented report for people or a JSON
 * object, and decides which failures the document counts. judge fills report.failures from the
 * results and from the kinds parsed by parse_requirements. print_report and write_report only read
 * those failures, so judge must run before them. Both renderings walk the same three lists:
 * hashes, signatures and timestamps. The JSON links each signature and its timestamp to each other
 * by index in the other list, while the report for people names the signer instead.
 */
#include "cli/verification_report.hpp"

#include "cli/arguments.hpp"
#include "cli/printable.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/timestamp.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/hex.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace talvora::cli {
namespace {

using namespace std::string_view_literals;

std::string text(std::wstring_view wide) {
    return text::wide_to_utf8_lenient(wide);
}

// A certificate's name of one kind; a name that cannot be read shows as empty.
std::string name_of(pki::certificate const& cert, pki::name_kind kind) {
    try {
        // A winapi_error while reading the name gives an empty string, so one unreadable field
        // does not stop the whole report.
        return text(cert.name(kind));
    } catch (winapi_error const&) {
        return {};
    }
}

std::string iso_time(std::chrono::sys_seconds when) {
    // Formats in UTC through gmtime_r. Example: 86400 seconds after the epoch gives
    // 1970-01-02T00:00:00Z, 20 characters, which the 32-byte buffer holds with its terminator.
    std::time_t const seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

std::string iso_time(pki::timestamp_time const& time) {
    char buffer[64];
    // Each field is widened to unsigned to match %u. Milliseconds always take three digits, so 2
    // ms shows as .002.
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{time.year},
                  unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                  unsigned{time.minute}, unsigned{time.second}, unsigned{time.milliseconds});
    return buffer;
}

// The time of a timestamp in the user's locale, or why it cannot be shown.
std::string formatted(pki::timestamp_time const& time, bool local) {
    try {
        // A detailed_runtime_error while formatting puts its message in place of the time, so the
        // line is still printed.
        return text(local ? pki::format_date_time_local(time) : pki::format_date_time_utc(time));
    } catch (detailed_runtime_error const& error) {
        return text(error.message());
    }
}

std::string certificate_status_at(pki::certificate const& cert, std::chrono::sys_seconds when) {
    return text(pki::status_text(cert.status_at(when)));
}

std::chrono::sys_seconds now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

template <typename Result>
std::optional<std::size_t> index_in(std::vector<std::shared_ptr<Result>> const& list,
                                    std::shared_ptr<Result> const& wanted) {
    // A null link and a result that is not in the list both give no index, which the JSON writes
    // as null.
    if (!wanted) {
        return std::nullopt;
    }
    auto const found = std::ranges::find(list, wanted);
    if (found == list.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - list.begin());
}

// The properties of metadata, or why it cannot be shown.
struct metadata_contents {
    std::vector<data::metadata_property> properties;
    std::wstring refusal;
};

metadata_contents contents_of(octet_buffer const& metadata) {
    // Empty metadata gives no properties and no refusal.
    if (metadata.empty()) {
        return {};
    }
    try {
        // Metadata that cannot be opened gives the winapi_error's message as the refusal. Other
        // exceptions pass on to the caller.
        return {data::metadata_document::open(metadata.span()).properties(), {}};
    } catch (winapi_error const& refused) {
        return {{}, refused.message()};
    }
}

// Whether the signer's trust was judged at the time of its timestamp rather than at the
// time of the check.
bool judged_at_timestamp(pki::signature_verification_result const& signature) {
    // Counts only when the linked timestamp still exists, its TSA was trusted, and the signature's
    // signing time equals trust_time. A signature with no signing time never matches, because an
    // empty optional differs from a filled one.
    auto const timestamp = signature.timestamp.lock();
    return timestamp && timestamp->tsa_trusted &&
           signature.signing_time() == std::optional{signature.trust_time};
}

template <typename List>
bool any_valid(List const& list) {
    // Only results marked valid count as evidence. An empty list has none.
    return std::ranges::any_of(list, [](auto const& result) { return result->valid; });
}

// --- the human report ---

} // namespace

void report_line(std::size_t indent, std::string_view label, std::string_view value) {
    // The indent and the label are the tool's own text; value goes in as outside text.
    output_line{}.own(std::string(indent, ' ')).own(label).outside(value).print(stdout);
}

namespace {

void print_metadata(octet_buffer const& metadata) {
    if (metadata.empty()) {
        return;
    }
    auto const contents = contents_of(metadata);
    // Metadata with no property to show, whether refused or empty of properties, is summed up by
    // its size, for example "Metadata: 120 bytes, not shown: " followed by the refusal.
    if (contents.properties.empty()) {
        report_line(4, "Metadata: ",
                    std::to_string(metadata.size()) + " bytes" +
                        (contents.refusal.empty() ? "" : ", not shown: " + text(contents.refusal)));
    }
    for (auto const& property : contents.properties) {
        output_line{}
            .own("    ")
            .outside(property.name)
            .own(": ")
            .outside(property.value)
            .print(stdout);
    }
}

void print_failure_texts(pki::verification_result const& result) {
    // A message is shown only for a result that failed; a valid result's message is left out.
    if (!result.valid && !result.message.empty()) {
        report_line(4, "Error: ",
                    text(result.message) +
                        (result.detail.empty() ? "" : ": " + text(result.detail)));
    }
}

void print_certificate(pki::certificate const& cert, std::string_view role) {
    std::string who = name_of(cert, pki::name_kind::display);
    // The email is added in angle brackets only when the certificate has one, giving "Name
    // <email>".
    if (auto const email = name_of(cert, pki::name_kind::email); !email.empty()) {
        who += " <" + email + ">";
    }
    report_line(4, std::string{role} + ": ", who);
    report_line(4, "Issuer: ", name_of(cert, pki::name_kind::issuer));
    report_line(4, "Thumbprint: ", text(cert.thumbprint()));
}

void print_hash(pki::msgdigest_verification_result const& hash) {
    report_line(2, "Hash status: ", text(hash.status_text()));
    print_failure_texts(hash);
    if (!hash.computed.empty()) {
        report_line(4, "Computed hash: ", utils::to_hex_lower(hash.computed.span()));
    }
    if (!hash.obtained.empty()) {
        report_line(4, "Obtained hash: ", utils::to_hex_lower(hash.obtained.span()));
    }
    print_metadata(hash.metadata);
}

} // namespace

void print_signature(pki::signature_verification_result const& signature) {
    report_line(2, "Signature status: ", text(signature.status_text()));
    print_failure_texts(signature);
    if (signature.signer) {
        print_certificate(*signature.signer, "Signer");
        // The signer's status is shown at the current time and, when the signature has a signing
        // time, at that time too, so a certificate that lapsed after signing can be seen.
        report_line(4, "At current time: ", certificate_status_at(*signature.signer, now()));
        if (auto const when = signature.signing_time()) {
            report_line(4, "At signing time: ", certificate_status_at(*signature.signer, *when));
        }
        report_line(4, "Signer trusted: ",
                    signature.signer_trusted ? "yes" : "no: " + text(signature.trust_failure));
        // trust_time is the time the trust check used. The note says whether that came from a
        // trusted timestamp, as judged_at_timestamp decides, or from the check itself.
        report_line(4, "Trust judged at: ",
                    iso_time(signature.trust_time) + (judged_at_timestamp(signature)
                                                          ? " (the time of its trusted timestamp)"
                                                          : " (the time of this check)"));
    }
    print_metadata(signature.metadata);
}

void print_timestamp(pki::timestamp_verification_result const& timestamp) {
    report_line(2, "Timestamp status: ", text(timestamp.status_text()));
    print_failure_texts(timestamp);
    // The timestamp server's reply status is shown only for a timestamp that failed.
    if (!timestamp.reply_status_text.empty() && !timestamp.valid) {
        report_line(
            4, "Reply: ",
            text(timestamp.reply_status_text) +
                (timestamp.failure_text.empty() ? "" : ": " + text(timestamp.failure_text)));
    }
    if (timestamp.time.valid) {
        report_line(4, "Timestamp time (UTC): ", formatted(timestamp.time, false));
        report_line(4, "Timestamp time (local): ", formatted(timestamp.time, true));
    }
    if (!timestamp.tsa_name.empty()) {
        report_line(4, "Timestamp Authority (TSA) info: ", text(timestamp.tsa_name));
    }
    if (timestamp.tsa_certificate) {
        print_certificate(*timestamp.tsa_certificate, "TSA certificate");
    }
    // The link back to the signature is weak: a signature that no longer exists, or one with no
    // signer, leaves this line out.
    if (auto const signature = timestamp.signature.lock(); signature && signature->signer) {
        report_line(4, "Timestamp of the signature by ",
                    name_of(*signature->signer, pki::name_kind::display));
    }
}

namespace {

template <typename Result, typename Print>
void print_list(std::vector<std::shared_ptr<Result>> const& list, Print&& print) {
    if (list.empty()) {
        // An empty list still prints one entry made from a default result, so every report shows
        // all three kinds.
        print(Result{}); // its status text says "Not checked"
    }
    for (auto const& result : list) {
        print(*result);
    }
}

// --- the JSON report ---

void write_texts(json_writer& json, pki::verification_result const& result) {
    // Hashes, signatures and timestamps all write these four members, in this order.
    json.key("checked");
    json.boolean(result.checked);
    json.key("valid");
    json.boolean(result.valid);
    json.key("message");
    json.string(result.message);
    json.key("detail");
    json.string(result.detail);
}

void write_metadata(json_writer& json, octet_buffer const& metadata) {
    json.key("metadata");
    // No metadata writes null. Metadata that could not be read writes an object with its size, an
    // empty properties array and the refusal.
    if (metadata.empty()) {
        json.null();
        return;
    }
    auto const contents = contents_of(metadata);
    json.begin_object();
    json.key("size");
    json.number(static_cast<std::int64_t>(metadata.size()));
    json.key("properties");
    json.begin_array();
    for (auto const& property : contents.properties) {
        json.begin_object();
        json.key("id");
        json.string(property.id);
        json.key("name");
        json.string(property.name);
        json.key("value");
        json.string(property.value);
        json.end_object();
    }
    json.end_array();
    json.key("refused");
    if (contents.refusal.empty()) {
        json.null();
    } else {
        json.string(contents.refusal);
    }
    json.end_object();
}

void write_certificate(json_writer& json, std::string_view key,
                       std::optional<pki::certificate> const& cert) {
    json.key(key);
    if (!cert) {
        json.null();
        return;
    }
    json.begin_object();
    // Each kind of name gets its own key. A name that cannot be read is written as an empty
    // string, through name_of.
    for (auto const& [name, kind] :
         {std::pair{"name"sv, pki::name_kind::display}, std::pair{"email"sv, pki::name_kind::email},
          std::pair{"issuer"sv, pki::name_kind::issuer}}) {
        json.key(name);
        json.string(name_of(*cert, kind));
    }
    json.key("thumbprint");
    json.string(cert->thumbprint());
    json.key("not_before");
    // The validity bounds use the ISO form to whole seconds, while timestamp times carry
    // milliseconds.
    json.string(iso_time(cert->not_before()));
    json.key("not_after");
    json.string(iso_time(cert->not_after()));
    json.end_object();
}

void write_optional_index(json_writer& json, std::string_view key,
                          std::optional<std::size_t> index) {
    json.key(key);
    if (index) {
        // Indexes count from zero within the document's other list.
        json.number(static_cast<std::int64_t>(*index));
    } else {
        json.null();
    }
}

void write_hash(json_writer& json, pki::msgdigest_verification_result const& hash) {
    json.begin_object();
    json.key("status");
    json.string(hash.status_text());
    write_texts(json, hash);
    json.key("computed");
    // Both hashes are always written as strings, while the report for people leaves an empty hash
    // out.
    json.string(utils::to_hex_lower(hash.computed.span()));
    json.key("obtained");
    json.string(utils::to_hex_lower(hash.obtained.span()));
    write_metadata(json, hash.metadata);
    json.end_object();
}

} // namespace

// Writes members only, without the braces, so a caller can add its own members to the same object,
// as write_signature does with the timestamp index.
void write_signature_fields(json_writer& json,
                            pki::signature_verification_result const& signature) {
    json.key("status");
    json.string(signature.status_text());
    write_texts(json, signature);
    write_certificate(json, "signer", signature.signer);
    json.key("certificate_now");
    // certificate_now is null when there is no signer, and certificate_at_signing is also null
    // when the signature has no signing time.
    if (signature.signer) {
        json.string(certificate_status_at(*signature.signer, now()));
    } else {
        json.null();
    }
    json.key("certificate_at_signing");
    auto const when = signature.signing_time();
    if (signature.signer && when) {
        json.string(certificate_status_at(*signature.signer, *when));
    } else {
        json.null();
    }
    json.key("trusted");
    json.boolean(signature.signer_trusted);
    json.key("trust_failure");
    json.string(signature.trust_failure);
    json.key("trusted_at");
    json.string(iso_time(signature.trust_time));
    write_metadata(json, signature.metadata);
}

namespace {

void write_signature(json_writer& json, pki::signature_verification_result const& signature,
                     pki::file_verification_results const& results) {
    json.begin_object();
    write_signature_fields(json, signature);
    // Links the signature to its timestamp by its position in results.timestamps; write_timestamp
    // links back the same way.
    write_optional_index(json, "timestamp",
                         index_in(results.timestamps, signature.timestamp.lock()));
    json.end_object();
}

} // namespace

// Like write_signature_fields, writes members only and leaves opening and closing the object to
// the caller.
void write_timestamp_fields(json_writer& json,
                            pki::timestamp_verification_result const& timestamp) {
    json.key("status");
    json.string(timestamp.status_text());
    write_texts(json, timestamp);
    json.key("trusted");
    json.boolean(timestamp.tsa_trusted);
    json.key("reply_status");
    json.string(timestamp.reply_status_text);
    json.key("failure");
    json.string(timestamp.failure_text);
    for (auto const& [key, value] :
         {std::pair{"time"sv,
                    timestamp.time.valid ? std::optional{iso_time(timestamp.time)} : std::nullopt},
          std::pair{"time_utc"sv, timestamp.time.valid
                                      ? std::optional{formatted(timestamp.time, false)}
                                      : std::nullopt},
          std::pair{"time_local"sv, timestamp.time.valid
                                        ? std::optional{formatted(timestamp.time, true)}
                                        : std::nullopt}}) {
        json.key(key);
        if (value) {
            json.string(*value);
        } else {
            json.null();
        }
    }
    json.key("authority");
    json.string(timestamp.tsa_name);
    write_certificate(json, "certificate", timestamp.tsa_certificate);
}

namespace {

void write_timestamp(json_writer& json, pki::timestamp_verification_result const& timestamp,
                     pki::file_verification_results const& results) {
    json.begin_object();
    write_timestamp_fields(json, timestamp);
    write_optional_index(json, "signature",
                         index_in(results.signatures, timestamp.signature.lock()));
    json.end_object();
}

} // namespace

requirements parse_requirements(std::string_view list) {
    requirements required;
    // Splits on commas. Example: "hash,timestamp" sets hash, then timestamp, and leaves the list
    // empty. A trailing comma also ends cleanly, and a kind named twice sets its flag again.
    while (!list.empty()) {
        auto const comma = list.find(',');
        auto const kind = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (kind == "hash") {
            required.hash = true;
        } else if (kind == "signature") {
            required.signature = true;
        } else if (kind == "timestamp") {
            required.timestamp = true;
        } else if (kind == "trusted-signature") {
            required.trusted_signature = true;
        } else if (kind == "trusted-timestamp") {
            required.trusted_timestamp = true;
        } else {
            // Any unknown piece stops the parse with a usage error quoting it. That includes an
            // empty piece, as in "hash,,timestamp" or a leading comma.
            throw usage_error{"--require takes hash, signature, trusted-signature, timestamp or "
                              "trusted-timestamp, not '" +
                              std::string{kind} + "'"};
        }
    }
    return required;
}

void judge(document_report& report, requirements const& required) {
    // Failures are rebuilt from nothing, so judging a report twice does not repeat them.
    report.failures.clear();
    if (!report.results) {
        // An unreadable document gets this one failure and no other check.
        report.failures.push_back("unreadable");
        return;
    }
    auto const& results = *report.results;
    if (!results.valid) {
        report.failures.push_back("damaged");
    }
    // One failed hash fails the document even when another hash passed. An empty hash list passes
    // this check.
    if (!std::ranges::all_of(results.hashes, [](auto const& hash) { return hash->valid; })) {
        report.failures.push_back("hash-failed");
    }
    bool const has_hash = any_valid(results.hashes);
    bool const has_signature = any_valid(results.signatures);
    bool const has_timestamp = any_valid(results.timestamps);
    // A document with nothing valid at all fails even when no requirement was given.
    if (!has_hash && !has_signature && !has_timestamp) {
        report.failures.push_back("no-evidence");
    }
    if (required.hash && !has_hash) {
        report.failures.push_back("missing-hash");
    }
    if (required.signature && !has_signature) {
        report.failures.push_back("missing-signature");
    }
    // A valid signature whose signer is not trusted still counts for "signature" but not for
    // "trusted-signature".
    if (required.trusted_signature && !std::ranges::any_of(results.signatures, [](auto const& s) {
            return s->valid && s->signer_trusted;
        })) {
        report.failures.push_back("untrusted-signature");
    }
    if (required.timestamp && !has_timestamp) {
        report.failures.push_back("missing-timestamp");
    }
    if (required.trusted_timestamp && !std::ranges::any_of(results.timestamps, [](auto const& t) {
            return t->valid && t->tsa_trusted;
        })) {
        report.failures.push_back("untrusted-timestamp");
    }
}

void print_error_line(std::wstring_view message, std::wstring_view detail) {
    report_line(2, "Error: ", text(message) + (detail.empty() ? "" : ": " + text(detail)));
}

void print_verdict(std::vector<std::string_view> const& failures) {
    std::string verdict = "passed";
    if (!failures.empty()) {
        verdict = "failed (";
        for (auto const& failure : failures) {
            // Comparing addresses finds the last element, where the parenthesis closes. Example:
            // {"damaged", "no-evidence"} gives "failed (damaged, no-evidence)".
            verdict += std::string{failure} + (&failure == &failures.back() ? ")" : ", ");
        }
    }
    report_line(2, "Result: ", verdict);
    // Flushed so that each document's verdict shows before the next document is verified.
    std::fflush(stdout);
}

void write_document_head(json_writer& json, std::filesystem::path const& document,
                         std::vector<std::string_view> const& failures,
                         std::optional<report_error> const& error) {
    json.key("document");
    json.string(document.string());
    json.key("passed");
    // passed comes from the failures that judge filled, so judge must have run first.
    json.boolean(failures.empty());
    json.key("failures");
    json.begin_array();
    for (auto const& failure : failures) {
        json.string(failure);
    }
    json.end_array();
    json.key("error");
    if (!error) {
        json.null();
        return;
    }
    json.begin_object();
    json.key("message");
    json.string(error->message);
    json.key("detail");
    json.string(error->detail);
    json.end_object();
}

void print_report(document_report const& report) {
    // The document path comes first, as outside text.
    output_line{}.outside(report.document.string()).print(stdout);
    if (!report.results) {
        // An unreadable document shows only its error and the verdict, none of the lists.
        print_error_line(report.error_message, report.error_detail);
    } else {
        auto const& results = *report.results;
        // A damaged document still lists whatever its results hold.
        if (!results.valid) {
            print_error_line(results.message, results.detail);
        }
        print_list(results.hashes, print_hash);
        print_list(results.signatures, print_signature);
        print_list(results.timestamps, print_timestamp);
    }
    print_verdict(report.failures);
}

void write_report(json_writer& json, document_report const& report) {
    json.begin_object();
    std::optional<report_error> error;
    if (!report.results) {
        // The error object comes from the report when the document could not be read, from the
        // results when they are not valid, and is null otherwise.
        error = report_error{report.error_message, report.error_detail};
    } else if (!report.results->valid) {
        error = report_error{report.results->message, report.results->detail};
    }
    write_document_head(json, report.document, report.failures, error);
    // An empty static set of results lets an unreadable document write the three arrays empty
    // instead of leaving them out.
    static pki::file_verification_results const none;
    auto const& results = report.results ? *report.results : none;
    json.key("hashes");
    json.begin_array();
    for (auto const& hash : results.hashes) {
        write_hash(json, *hash);
    }
    json.end_array();
    json.key("signatures");
    json.begin_array();
    for (auto const& signature : results.signatures) {
        write_signature(json, *signature, results);
    }
    json.end_array();
    json.key("timestamps");
    json.begin_array();
    for (auto const& timestamp : results.timestamps) {
        write_timestamp(json, *timestamp, results);
    }
    json.end_array();
    json.end_object();
}

} // namespace talvora::cli
