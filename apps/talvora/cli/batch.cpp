/*
 * Drives a batch through a grouped_operation. Each document runs in turn under run_for, which
 * reports any error thrown. After every document the operation is asked which documents have
 * settled, so each is reported as soon as its work is on disk. The plain-function overload wraps
 * its operation into the same shape and settles each document right after it returns.
 */
#include "cli/batch.hpp"

#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/cancellation.hpp"

#include <cstdio>
#include <optional>
#include <utility>

namespace talvora::cli {
namespace {

// Prints what became of a document; false when it failed.
bool report_settled(pki::settled_document const& settled, std::string_view done, bool quiet) {
    std::string const name = settled.document.string();
    if (settled.failure) {
        // A failure recorded for the document is rethrown inside run_for, so it prints the same
        // way as an error thrown directly, and the result is false.
        return run_for(name, [&] { std::rethrow_exception(settled.failure); });
    }
    if (!quiet) {
        // The precision comes from the view's size, since a string_view need not end with a null
        // character.
        std::printf("%s: %.*s\n", printable(name).c_str(), static_cast<int>(done.size()),
                    done.data());
        // Flushed so that each line appears at once even when stdout is a pipe.
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int run_batch(std::vector<std::filesystem::path> const& documents,
              grouped_operation const& operation, std::string_view done, bool quiet) {
    progress_line progress{documents.size()};
    bool all = true;
    auto const report_settled_documents = [&] {
        for (auto const& settled : operation.take_settled()) {
            // report_settled is called first so that every settled document is printed even after
            // an earlier failure.
            all = report_settled(settled, done, quiet) && all;
        }
    };
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // Checked only between documents, so a document that has started runs to its end.
        if (utils::current_cancel_token().cancelled()) {
            all = false;
            break;
        }
        std::string const name = documents[i].string();
        progress.show(i, name);
        bool const completed = run_for(name, [&] { operation.run(documents[i]); });
        // Cleared before settled documents are printed, so their lines do not mix with the
        // progress line.
        progress.clear();
        all = completed && all;
        report_settled_documents();
    }
    try {
        // Puts pending work in place. Its failure is swallowed here because the affected documents
        // come back from take_settled carrying it.
        operation.finish();
    } catch (winapi_error const&) {
        // the documents it concerns are reported with the failure just below
    }
    report_settled_documents();
    return all ? success : operation_failed;
}

int run_batch(std::vector<std::filesystem::path> const& documents,
              std::function<void(std::filesystem::path const&)> const& operation,
              std::string_view done, bool quiet) {
    std::optional<std::filesystem::path> finished;
    return run_batch(
        documents,
        grouped_operation{[&](std::filesystem::path const& document) {
                              operation(document);
                              // Set only when the operation returns; a throw leaves it empty, so a
                              // failed document is never reported as done.
                              finished = document;
                          },
                          [&] {
                              std::vector<pki::settled_document> settled;
                              if (finished) {
                                  // exchange empties it, so the next take_settled returns nothing
                                  // until another document finishes.
                                  settled.push_back({*std::exchange(finished, std::nullopt), {}});
                              }
                              return settled;
                          },
                          [] {}},
        done, quiet);
}

} // namespace talvora::cli
