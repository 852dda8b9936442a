/*
 * Verifies every signature of a PDF file. signature_fields lists the signed fields. The first
 * max_checked_signatures go through check_byte_range and check_cms_signature, and the rest are
 * listed unchecked. The list is then ordered by the revision each one signs, and every signer is
 * judged against one current time. A file whose structure cannot be read yields no fields and so
 * no signatures.
 */
#include "talvora/pdf/checking/pdf_verification.hpp"

#include "talvora/error/guard.hpp"
#include "talvora/pdf/checking/pdf_signature_check.hpp"
#include "talvora/pdf/checking/signature_fields.hpp"
#include "talvora/pdf/file_source.hpp"
#include "talvora/pdf/scan.hpp"

#include <algorithm>
#include <chrono>

namespace talvora::pdf::checking {
namespace {

constexpr localisation::catalogue_message unsound_byte_range{
    localisation::uncatalogued, L"The signature's byte range is not sound."};
constexpr localisation::catalogue_message not_checked_beyond{
    localisation::uncatalogued, L"The file has more signatures than are checked."};

pdf_signature_verification check_signature(byte_source const& source,
                                           signature_field const& field) {
    pdf_signature_verification checked;
    checked.field_name = field.name;
    if (pdf_value const* sub_filter = field.dictionary.find("SubFilter");
        sub_filter != nullptr && sub_filter->kind == pdf_value::type::name) {
        checked.sub_filter = sub_filter->text;
    }
    checked.byte_range = check_byte_range(source, field);
    // Without usable values, or with a second range that ends nowhere, no digest is computed; the
    // result is only marked checked and given the byte-range problem.
    if (!checked.byte_range.values || checked.byte_range.covered_end == 0) {
        checked.signature = std::make_shared<pki::signature_verification_result>();
        checked.signature->checked = true;
        checked.signature->message = localisation::translate(unsound_byte_range);
        checked.signature->detail = checked.byte_range.problem;
        return checked;
    }
    cms_verdict verdict =
        check_cms_signature(source, *checked.byte_range.values, checked.byte_range.contents);
    checked.digest = std::move(verdict.digest);
    checked.signature = std::move(verdict.signature);
    checked.timestamp = std::move(verdict.timestamp);
    if (!checked.byte_range.sound && checked.signature->valid) {
        // The signature holds over bytes that leave out more than itself.
        checked.signature->valid = false;
        checked.signature->message = localisation::translate(unsound_byte_range);
        checked.signature->detail = checked.byte_range.problem;
    }
    return checked;
}

pdf_signature_verification unchecked(signature_field const& field) {
    pdf_signature_verification listed;
    listed.field_name = field.name;
    // Gets a result with a message but is not marked checked.
    listed.signature = std::make_shared<pki::signature_verification_result>();
    listed.signature->message = localisation::translate(not_checked_beyond);
    return listed;
}

} // namespace

std::uint64_t pdf_verification::signed_size() const {
    std::uint64_t end = 0;
    for (auto const& each : signatures) {
        if (each.byte_range.sound) {
            // Only sound ranges count: sound ends 800 and 1200 give 1200.
            end = std::max(end, each.byte_range.covered_end);
        }
    }
    return end;
}

bool pdf_verification::changed_after_signing() const {
    std::uint64_t const end = signed_size();
    // A 1000-byte file whose last sound signature ends at 800 was changed; with no sound signature
    // the end is 0 and the answer is false.
    return end != 0 && end < file_size;
}

pdf_verification verify_pdf_signatures(std::filesystem::path const& path) {
    file_source const source{path};
    return verify_pdf_signatures(source);
}

pdf_verification verify_pdf_signatures(byte_source const& source) {
    pdf_verification verification;
    verification.file_size = source.size();
    std::vector<signature_field> fields;
    talvora::guarded_check(
        [&] {
            // If reading throws, fields stays empty, so the loop below lists nothing.
            fields = signature_fields(source, read_update_basis(source));
            verification.structure.record_success();
        },
        [&](detailed_runtime_error const& error) { verification.structure.record_error(error); },
        [&] { verification.structure.checked = true; });
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fields past the limit keep their place in the list but are not read.
        verification.signatures.push_back(
            i < max_checked_signatures ? check_signature(source, fields[i]) : unchecked(fields[i]));
    }
    // Signatures whose byte range says nothing about their revision come last.
    std::ranges::stable_sort(verification.signatures, {}, [](auto const& s) {
        return s.byte_range.covered_end == 0 ? UINT64_MAX : s.byte_range.covered_end;
    });
    auto const now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    for (auto const& each : verification.signatures) {
        pki::judge_signer(*each.signature, now);
    }
    return verification;
}

} // namespace talvora::pdf::checking
