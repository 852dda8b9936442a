/*
 * Merges evidence archives into a target's archive. Each source is first judged by its name and
 * file status, then verified against the target with the source standing in for the target's own
 * archive. Only sources that verify as qualifying have their entries copied. The progress callback
 * runs after each source is judged and before its entries are copied. The target archive is
 * committed once, after the loop.
 */
#include "talvora/pki/utils/merge.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>

namespace talvora::pki {
namespace {

constexpr std::string_view archive_extension = ".talvora";

// The first ".talvora" of the path stands at its end.
bool names_an_archive(std::filesystem::path const& source) {
    auto const text = source.string();
    auto const first = text.find(archive_extension);
    return first != std::string::npos && first + archive_extension.size() == text.size();
}

// An empty list counts as not valid, so a source without any signature result cannot qualify
// through its signatures.
template <typename Results>
bool all_valid(Results const& results) {
    return !results.empty() &&
           std::ranges::all_of(results, [](auto const& result) { return result->valid; });
}

bool qualifies(file_verification_results const& results) {
    return all_valid(results.signatures) || all_valid(results.timestamps);
}

// What can be said of a source before its content is read.
merge_outcome outcome_by_name(std::filesystem::path const& source) {
    if (!names_an_archive(source)) {
        return merge_outcome::not_an_archive;
    }
    // With an error_code, a failed status query reports not_found for a missing path and
    // file_type::none for other failures. The latter then falls into not_regular.
    std::error_code ignored;
    auto const status = std::filesystem::status(source, ignored);
    if (status.type() == std::filesystem::file_type::not_found) {
        return merge_outcome::missing;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return merge_outcome::not_regular;
    }
    return merge_outcome::merged;
}

// Verifies `target` against the source archive: does it qualify, or is it damaged?
void judge(file_verifier const& verifier, std::filesystem::path const& target,
           merged_source& source) {
    // force is true because these results are fresh and must always be checked. Passing the source
    // as the archive makes its entries the evidence for the target's bytes.
    file_verification_results results;
    verifier(target, results, true, source.source);
    // A source can only be damaged when it was actually checked; a qualifying source keeps the
    // merged outcome set by outcome_by_name.
    if (results.checked && !results.valid) {
        source.outcome = merge_outcome::damaged;
        source.error = results.message;
        source.detail = results.detail;
    } else if (!qualifies(results)) {
        source.outcome = merge_outcome::not_qualified;
    }
}

void copy_entries(merged_source& source, data::archive& target) {
    data::archive_input input{source.source};
    while (input.next_entry()) {
        // merge_entry returning false means an identical entry was already held, so every entry
        // read is counted in exactly one of the two totals.
        if (target.merge_entry(input)) {
            ++source.entries_added;
        } else {
            ++source.entries_present;
        }
    }
}

} // namespace

std::vector<merged_source> merge_to(std::filesystem::path const& target,
                                    std::vector<std::filesystem::path> const& sources,
                                    merge_progress* progress) {
    auto const verifier = make_file_verifier();
    // The target's archive is the target path with ".talvora" appended, e.g. "doc.pdf" gives
    // "doc.pdf.talvora".
    auto archive_path = target;
    archive_path += archive_extension;
    data::archive merged{archive_path, true};

    std::vector<merged_source> report;
    for (auto const& path : sources) {
        auto& source = report.emplace_back();
        source.source = path;
        source.outcome = outcome_by_name(path);
        if (source.outcome == merge_outcome::merged) {
            judge(verifier, target, source);
        }
        // report.size() already counts this source, so the first call reports 1 of N.
        bool const go_on = progress == nullptr ||
                           progress->report(report.size(), sources.size(),
                                            text::utf8_to_wide_lenient(path.filename().string()));
        if (source.outcome == merge_outcome::merged) {
            copy_entries(source, merged);
        }
        // The cancel is honoured only after the current source's entries are copied, so the report
        // and the archive agree on that last source.
        if (!go_on) {
            break;
        }
    }
    merged.commit();
    return report;
}

} // namespace talvora::pki
