/*
 * Turns the verification results of one file into what the information pages show, without
 * touching any window. The list functions run each kind of result through entries_of, which
 * numbers only usable results. The view functions take the selected result, or null when there is
 * none, and build its status, error texts, facts and buttons through common_view and button. Every
 * caption goes through translate, so the running program must be set before these texts are built
 * for translations to appear. Signature and timestamp results refer to each other through weak
 * pointers, which are locked at each read.
 */
#include "talvora/gui/verification_views.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/utf.hpp"

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message error_entry{{.sorvane = 295}, L"Error"};

constexpr catalogue_message hashes_heading{{.sorvane = 304}, L"Hashes of the file"};
constexpr catalogue_message including_metadata{{.sorvane = 305}, L"including the metadata"};
constexpr catalogue_message computed_caption{{.sorvane = 306}, L"Computed hash: "};
constexpr catalogue_message obtained_caption{{.sorvane = 307}, L"Obtained hash: "};
constexpr catalogue_message show_metadata_label{{.sorvane = 308}, L"Show metadata"};

constexpr catalogue_message validity_heading{{.sorvane = 330}, L"Validity of signer's certificate"};
constexpr catalogue_message now_caption{{.sorvane = 331}, L"At current time:"};
constexpr catalogue_message signing_time_caption{{.sorvane = 332}, L"At signing time:"};
constexpr catalogue_message show_signer_label{{.sorvane = 333}, L"Show signer certificate"};
constexpr catalogue_message show_signature_timestamp_label{{.sorvane = 334},
                                                           L"Show signature timestamp"};
constexpr catalogue_message show_signature_metadata_label{{.sorvane = 335},
                                                          L"Show signature metadata"};

constexpr catalogue_message utc_caption{{.sorvane = 343}, L"Timestamp time (UTC):"};
constexpr catalogue_message local_caption{{.sorvane = 344}, L"Timestamp time (local):"};
constexpr catalogue_message tsa_info_caption{{.sorvane = 345}, L"Timestamp Authority (TSA) info:"};
constexpr catalogue_message show_tsa_label{{.sorvane = 346}, L"Show TSA certificates"};
constexpr catalogue_message install_tsa_label{{.sorvane = 347},
                                              L"Install TSA certificate as trusted"};
constexpr catalogue_message show_timestamped_signature_label{{.sorvane = 348},
                                                             L"Show timestamped signature"};

// A result counts only when it exists, was checked and was found valid; this one test gates both
// numbered list entries and enabled buttons.
bool usable(pki::verification_result const* result) {
    return result != nullptr && result->checked && result->valid;
}

template <typename Result, typename Describe>
result_entries entries_of(std::vector<std::shared_ptr<Result>> const& results,
                          Describe const& describe) {
    result_entries entries;
    // Only usable results take a number, so failed ones leave no gap: for results [valid, failed,
    // valid] the labels start "1", "Error", "2".
    int ordinal = 0;
    for (auto const& result : results) {
        if (usable(result.get())) {
            entries.labels.push_back(std::to_wstring(++ordinal) + describe(*result));
            // One usable result is enough for the list to allow a selection, even when every other
            // entry is an error.
            entries.selectable = true;
        } else {
            entries.labels.push_back(translate(error_entry));
        }
    }
    return entries;
}

// The friendly name, which falls back to the simple display name.
std::wstring certificate_name(pki::certificate const& cert) {
    return cert.name(pki::name_kind::friendly);
}

// A time as the user's locale writes it; nothing for a time that cannot be shown.
template <typename Format>
std::wstring shown_time(pki::timestamp_time const& time, Format const& format) {
    // An invalid time and a formatter that throws detailed_runtime_error both give an empty
    // string, which callers treat as nothing to show.
    if (!time.valid)
        return {};
    try {
        return format(time);
    } catch (detailed_runtime_error const&) {
        return {};
    }
}

std::wstring local_time(pki::timestamp_time const& time) {
    return shown_time(time, [](auto const& t) { return pki::format_date_time_local(t); });
}

std::wstring utc_time(pki::timestamp_time const& time) {
    return shown_time(time, [](auto const& t) { return pki::format_date_time_utc(t); });
}

std::wstring hex(octet_buffer const& bytes) {
    // Lower-case hexadecimal of the bytes, produced as UTF-8 and widened for display.
    return utils::utf8_to_wide(utils::to_hex_lower(bytes.span()));
}

result_view common_view(pki::verification_result const* result, std::wstring status) {
    result_view view;
    view.status = std::move(status);
    // With no result the view keeps only the status; message and details stay empty.
    if (result != nullptr) {
        view.message = result->message;
        view.details = result->detail;
    }
    return view;
}

result_button button(result_action action, catalogue_message const& label, bool enabled) {
    return {action, translate(label), enabled};
}

pki::certificate_status status_of(pki::signature_verification_result const* result,
                                  std::optional<pki::time_point> when) {
    // Without a result, a signer certificate or a time to judge at, the status is undetermined
    // rather than a guess.
    if (result == nullptr || !result->signer || !when)
        return pki::certificate_status::undetermined;
    return result->signer->status_at(*when);
}

// The time of the signature's own timestamp, when that timestamp holds.
std::optional<pki::time_point> timestamped_at(pki::signature_verification_result const* result) {
    // The timestamp is held weakly and counts only while it still exists and is usable; otherwise
    // there is no signing time, and the status at signing time becomes undetermined.
    if (result == nullptr || !usable(result->timestamp.lock().get()))
        return std::nullopt;
    return result->signing_time();
}

} // namespace

result_entries hash_entries(pki::file_verification_results const& results) {
    // Hash results get no description, so each usable one is labelled by its ordinal alone.
    return entries_of(results.hashes, [](auto const&) { return std::wstring{}; });
}

result_entries signature_entries(pki::file_verification_results const& results) {
    return entries_of(results.signatures, [](pki::signature_verification_result const& result) {
        if (!result.signer)
            return std::wstring{};
        // Labels read "N - name", with "  <email>" appended when the signer's certificate has an
        // e-mail name; a result without a signer keeps just its ordinal.
        auto description = L" - " + certificate_name(*result.signer);
        if (auto const email = result.signer->name(pki::name_kind::email); !email.empty())
            description += L"  <" + email + L">";
        return description;
    });
}

result_entries timestamp_entries(pki::file_verification_results const& results) {
    return entries_of(results.timestamps, [](pki::timestamp_verification_result const& result) {
        std::wstring description;
        if (result.tsa_certificate)
            description = L" - " + certificate_name(*result.tsa_certificate);
        // The local time is added in angle brackets: " - TSA <time>" with a TSA certificate, " -
        // <time>" without one, and nothing when the time cannot be shown.
        if (auto const time = local_time(result.time); !time.empty())
            description += (description.empty() ? L" - <" : L" <") + time + L">";
        return description;
    });
}

result_view hash_view(pki::msgdigest_verification_result const* result) {
    // A default-constructed result supplies the status text when nothing is selected, so the page
    // still shows a status.
    static pki::msgdigest_verification_result const not_checked;
    auto view = common_view(result, (result ? *result : not_checked).status_text());
    bool const has_metadata = result != nullptr && !result->metadata.empty();
    auto heading = translate(hashes_heading);
    if (has_metadata)
        heading += L" (" + translate(including_metadata) + L")";
    // The first fact is a heading with no value; both hash values stay empty without a result.
    view.facts = {{std::move(heading), {}, true},
                  {translate(computed_caption), result ? hex(result->computed) : L""},
                  {translate(obtained_caption), result ? hex(result->obtained) : L""}};
    view.buttons = {
        button(result_action::show_metadata, show_metadata_label, usable(result) && has_metadata)};
    return view;
}

result_view signature_view(pki::signature_verification_result const* result, pki::time_point now) {
    static pki::signature_verification_result const not_checked;
    auto view = common_view(result, (result ? *result : not_checked).status_text());
    // The certificate is judged twice, at `now` and at the time of the signature's own timestamp,
    // each through status_of.
    view.facts = {{translate(validity_heading), {}, true},
                  {translate(now_caption), pki::status_text(status_of(result, now))},
                  {translate(signing_time_caption),
                   pki::status_text(status_of(result, timestamped_at(result)))}};
    // `valid` implies a non-null result, so each `valid &&` below is decided before `result` is
    // dereferenced.
    bool const valid = usable(result);
    view.buttons = {
        button(result_action::show_signer_certificate, show_signer_label,
               valid && result->signer.has_value()),
        button(result_action::show_signature_timestamp, show_signature_timestamp_label,
               valid && usable(result->timestamp.lock().get())),
        button(result_action::show_signature_metadata, show_signature_metadata_label,
               valid && !result->metadata.empty()),
    };
    return view;
}

result_view timestamp_view(pki::timestamp_verification_result const* result) {
    static pki::timestamp_verification_result const not_checked;
    auto view = common_view(result, (result ? *result : not_checked).status_text());
    // Both time facts come from the same timestamp time, one in UTC and one in local time; either
    // is empty when the time is invalid or cannot be formatted.
    view.facts = {{translate(utc_caption), result ? utc_time(result->time) : L""},
                  {translate(local_caption), result ? local_time(result->time) : L""},
                  {translate(tsa_info_caption), result ? result->tsa_name : L""}};
    bool const valid = usable(result);
    // Showing and installing the TSA certificate both need a usable result that holds one, so the
    // two buttons are always enabled together.
    bool const has_tsa_certificate = valid && result->tsa_certificate.has_value();
    view.buttons = {
        button(result_action::show_tsa_certificates, show_tsa_label, has_tsa_certificate),
        button(result_action::install_tsa_certificate, install_tsa_label, has_tsa_certificate),
        button(result_action::show_timestamped_signature, show_timestamped_signature_label,
               valid && usable(result->signature.lock().get())),
    };
    return view;
}

general_view general_facts(pki::file_verification_results const& results) {
    general_view view;
    view.hash_count = results.hashes.size();
    view.signature_count = results.signatures.size();
    view.timestamp_count = results.timestamps.size();
    // The error text appears only when the file was checked and found invalid; the counts include
    // failed results too.
    if (results.checked && !results.valid) {
        view.message = results.message;
        view.details = results.detail;
    }
    return view;
}

} // namespace talvora::gui
