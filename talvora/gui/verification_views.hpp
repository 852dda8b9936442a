#pragma once

#include "talvora/pki/utils/verification_results.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talvora::gui {

// What the pages of the verification information show about the results of one file,
// without any window: the entries of each page's list, and for the selected result its
// status, its error texts, its particulars and which of the page's buttons may be used.

// The entries of a page's list: the ordinal and description of each result that was
// checked and is valid, "Error" for every other. `selectable` when at least one entry has
// an ordinal.
struct result_entries {
    std::vector<std::wstring> labels;
    bool selectable = false;
};

result_entries hash_entries(pki::file_verification_results const& results);
result_entries signature_entries(pki::file_verification_results const& results);
result_entries timestamp_entries(pki::file_verification_results const& results);

// What the buttons of the pages do.
enum class result_action {
    show_metadata,
    show_signer_certificate,
    show_signature_timestamp,
    show_signature_metadata,
    show_tsa_certificates,
    install_tsa_certificate,
    show_timestamped_signature,
};

// A line of particulars: a caption and its value, or a heading.
struct result_fact {
    std::wstring caption;
    std::wstring value;
    bool heading = false;
};

struct result_button {
    result_action action;
    std::wstring label;
    bool enabled = false;
};

// Everything a page shows about its selected result (none: the page has no result).
struct result_view {
    std::wstring status;
    std::wstring message;
    std::wstring details;
    std::vector<result_fact> facts;
    std::vector<result_button> buttons;
};

result_view hash_view(pki::msgdigest_verification_result const* result);
// The signer's certificate is judged at `now` and at the time of the signature's own
// timestamp.
result_view signature_view(pki::signature_verification_result const* result, pki::time_point now);
result_view timestamp_view(pki::timestamp_verification_result const* result);

// The General page: the error that ended the verification (empty when none did) and how
// many results of each kind there are.
struct general_view {
    std::wstring message;
    std::wstring details;
    std::size_t hash_count = 0;
    std::size_t signature_count = 0;
    std::size_t timestamp_count = 0;
};

general_view general_facts(pki::file_verification_results const& results);

// Where `wanted` stands in `list`: the signature a timestamp covers, the timestamp of a
// signature. Nothing when it is not there.
template <typename Result>
std::optional<std::size_t> position_of(std::vector<std::shared_ptr<Result>> const& list,
                                       std::shared_ptr<Result> const& wanted) {
    for (std::size_t index = 0; index < list.size(); ++index)
        if (wanted != nullptr && list[index] == wanted)
            return index;
    return std::nullopt;
}

} // namespace talvora::gui
