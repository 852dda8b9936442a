// talvora merge-to: gather the signatures and timestamps of copies into one archive

#include "cli/command.hpp"
#include "cli/documents.hpp"
#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"
#include "commands/commands.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/file.hpp"
#include "talvora/pki/utils/merge.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

// The spec's help text documents the outcome rules that print_report and merge_command apply.
command_spec const spec{
    "merge-to",
    "[--quiet] TARGET SOURCE...",
    "Copies evidence about TARGET from other archives into TARGET.talvora.",
    {{"quiet", "", "print nothing about the sources that were merged"}},
    "A SOURCE is the archive of a copy of TARGET (copy.pdf.talvora), or that copy itself\n"
    "(copy.pdf). All entries of a source archive are copied when all its signatures are\n"
    "valid for TARGET and there is one, or the same holds for its timestamps. Entries are\n"
    "copied as they are stored; one that TARGET.talvora holds already (same name, time and\n"
    "bytes) is not copied again, so merging a source twice adds nothing.\n"
    "Each merged source is named on stdout; each source left out is named on stderr with\n"
    "the reason: its evidence is not about TARGET, it is damaged, it does not exist, it is\n"
    "not a regular file. TARGET's archive is written once, at the end; a failure leaves it\n"
    "as it was.\n"
    "Exit status 3 when no source was merged, or a source is damaged, missing or not a\n"
    "regular file; evidence that is not about TARGET alone is no failure.\n"};

// The archive a source names: itself when it is one, else the archive of the document it
// stands for.
std::filesystem::path source_archive(std::string const& given) {
    std::filesystem::path const path{given};
    // Only the exact extension ".talvora" counts as an archive. Any other path is mapped by
    // document_for to its document and then to that document's archive.
    if (path.extension() == ".talvora") {
        return path;
    }
    return data::archive_path_for(document_for(path));
}

class progress_report : public pki::merge_progress {
public:
    // The total is given once here, which is why report ignores its second argument.
    explicit progress_report(std::size_t total) : line_{total} {}

    bool report(std::size_t processed, std::size_t, std::wstring const& source) override {
        // The processed count is passed minus one as the position for progress_line::show, along
        // with the source name converted to UTF-8.
        line_.show(processed - 1, text::wide_to_utf8_lenient(source));
        return true;
    }

private:
    progress_line line_;
};

std::string why_not_merged(pki::merged_source const& source, std::string const& target) {
    // Each outcome other than merged maps to the reason printed on stderr. For merged the result
    // is empty.
    switch (source.outcome) {
    case pki::merge_outcome::merged:
        break;
    case pki::merge_outcome::not_qualified:
        return "its signatures and timestamps are not all valid for " + target;
    case pki::merge_outcome::damaged:
        // The detail is appended only when present, giving "error" or "error: detail".
        return "the archive is damaged: " + text::wide_to_utf8_lenient(source.error) +
               (source.detail.empty() ? "" : ": " + text::wide_to_utf8_lenient(source.detail));
    case pki::merge_outcome::missing:
        return "it does not exist";
    case pki::merge_outcome::not_regular:
        return "it is not a regular file";
    case pki::merge_outcome::not_an_archive:
        return "it is not an archive (.talvora)";
    }
    return {};
}

std::string entries_text(pki::merged_source const& source) {
    // For example, 0 added and 5 present gives "nothing new, its 5 entries were there already". 3
    // added and 2 present gives "3 entries, 2 were there already".
    if (source.entries_added == 0) {
        return "nothing new, its " + std::to_string(source.entries_present) +
               " entries were there already";
    }
    std::string text = std::to_string(source.entries_added) + " entries";
    if (source.entries_present > 0) {
        text += ", " + std::to_string(source.entries_present) + " were there already";
    }
    return text;
}

bool same_archive(std::filesystem::path const& a, std::filesystem::path const& b) {
    auto const first = data::identity_of_name(a);
    auto const second = data::identity_of_name(b);
    // When both names resolve to a file identity, the identities are compared, which catches two
    // spellings of one file. If either does not resolve, as for a missing archive, the plain paths
    // are compared.
    return first && second ? *first == *second : a == b;
}

// Names what became of each source; true when the merge succeeded (see the help).
bool print_report(std::vector<pki::merged_source> const& merged, std::string const& target,
                  std::string const& target_archive, bool quiet) {
    bool any_merged = false;
    bool any_failed = false;
    for (auto const& source : merged) {
        std::string const name = source.source.string();
        if (source.outcome == pki::merge_outcome::merged) {
            any_merged = true;
            if (!quiet) {
                output_line{}
                    .outside(name)
                    .own(": merged into ")
                    .outside(target_archive)
                    .own(" (" + entries_text(source) + ")")
                    .print(stdout);
            }
            continue;
        }
        // not_qualified is reported but is no failure. Damaged, missing, not regular and
        // not-an-archive all count as failures.
        any_failed = any_failed || source.outcome != pki::merge_outcome::not_qualified;
        print_error(name + ": not merged: " + why_not_merged(source, target));
    }
    if (!any_merged) {
        print_error(target + ": nothing was merged");
    }
    // Success needs at least one merged source and no failing one. Sources that were only not
    // qualified do not prevent success.
    return any_merged && !any_failed;
}

int merge_command(parsed_arguments const& arguments) {
    auto const& positional = arguments.positional();
    // A target and at least one source are required.
    if (positional.size() < 2) {
        throw usage_error{"merge-to takes a target and at least one source"};
    }
    auto const target = document_for(positional.front());
    auto const target_archive = data::archive_path_for(target);
    std::vector<std::filesystem::path> sources;
    for (auto it = positional.begin() + 1; it != positional.end(); ++it) {
        auto archive = source_archive(*it);
        // Checked for every source before anything runs, so merging the target's archive into
        // itself is a usage error, not a runtime failure.
        if (same_archive(archive, target_archive)) {
            throw usage_error{"a source is the target's own archive"};
        }
        sources.push_back(std::move(archive));
    }
    std::vector<pki::merged_source> merged;
    // Any exception from opening the target or merging is reported against the target's name, and
    // nothing further is printed.
    bool const ran = run_for(target.string(), [&] {
        data::open_input_file(target); // the target must be there even when no source is
        progress_report progress{sources.size()};
        // merge_to gets all sources at once with the progress reporter and returns one result per
        // source.
        merged = pki::merge_to(target, sources, &progress);
    });
    if (!ran) {
        return operation_failed;
    }
    bool const succeeded =
        print_report(merged, target.string(), target_archive.string(), arguments.has("quiet"));
    return succeeded ? success : operation_failed;
}

} // namespace

int run_merge_to(std::span<char const* const> arguments) {
    return run_command(spec, arguments, merge_command);
}

} // namespace talvora::cli
