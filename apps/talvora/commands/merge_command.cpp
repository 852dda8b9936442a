// talvora merge-to: gather the signatures and timestamps of copies into one archive

#include "cli/command.hpp"
#include "cli/documents.hpp"
#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"
#include "commands/commands.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/utils/merge.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

command_spec const spec{
    "merge-to",
    "[--quiet] TARGET SOURCE...",
    "Copies evidence about TARGET from other archives into TARGET.talvora.",
    {{"quiet", "", "print nothing when the merge succeeds"}},
    "A SOURCE is the archive of a copy of TARGET (copy.pdf.talvora), or that copy itself\n"
    "(copy.pdf). All entries of a source archive are copied when all its signatures are\n"
    "valid for TARGET and there is one, or the same holds for its timestamps; other sources\n"
    "are left out without a word ('talvora verify TARGET' shows what the archive proves\n"
    "afterwards). TARGET's archive is written once, at the end; a failure leaves it as it was.\n"
    "A source archive that does not exist is reported on stderr and gives exit status 3; the\n"
    "others are merged all the same.\n"};

// The archive a source names: itself when it is one, else the archive of the document it
// stands for.
std::filesystem::path source_archive(std::string const& given) {
    std::filesystem::path const path{given};
    if (path.extension() == ".talvora") {
        return path;
    }
    return data::archive_path_for(document_for(path));
}

class progress_report : public pki::merge_progress {
public:
    explicit progress_report(std::size_t total) : line_{total} {}

    bool report(std::size_t processed, std::size_t, std::wstring const& source) override {
        line_.show(processed - 1, text::wide_to_utf8_lenient(source));
        return true;
    }

private:
    progress_line line_;
};

int merge_command(parsed_arguments const& arguments) {
    auto const& positional = arguments.positional();
    if (positional.size() < 2) {
        throw usage_error{"merge-to takes a target and at least one source"};
    }
    auto const target = document_for(positional.front());
    auto const target_archive = data::archive_path_for(target);
    bool all_found = true;
    std::vector<std::filesystem::path> sources;
    for (auto it = positional.begin() + 1; it != positional.end(); ++it) {
        auto const archive = source_archive(*it);
        if (archive == target_archive) {
            throw usage_error{"a source is the target's own archive"};
        }
        all_found =
            run_for(
                archive.string(),
                [&] {
                    std::error_code ignored;
                    if (!std::filesystem::is_regular_file(archive, ignored)) {
                        throw winapi_error{L"Error opening archive", error_code::file_not_found};
                    }
                    sources.push_back(archive);
                }) &&
            all_found;
    }
    if (sources.empty()) {
        return operation_failed; // each missing source has been reported
    }
    bool const merged = run_for(target.string(), [&] {
        data::open_input_file(target); // the target must be there even when no source is
        progress_report progress{sources.size()};
        pki::merge_to(target, sources, &progress);
    });
    if (merged && !arguments.has("quiet")) {
        output_line{}
            .outside(target.string())
            .own(": merged into ")
            .outside(target_archive.string())
            .print(stdout);
    }
    return merged && all_found ? success : operation_failed;
}

} // namespace

int run_merge_to(std::span<char const* const> arguments) {
    return run_command(spec, arguments, merge_command);
}

} // namespace talvora::cli
