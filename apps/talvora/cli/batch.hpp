#pragma once

#include "talvora/pki/utils/settled_documents.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace talvora::cli {

// An operation of a batch whose documents are done only when it says so: `take_settled`
// names the documents whose work reached the disk (or was lost) since it was last asked,
// `finish` puts what is still pending in place.
struct grouped_operation {
    std::function<void(std::filesystem::path const&)> run;
    std::function<std::vector<pki::settled_document>()> take_settled;
    std::function<void()> finish;
};

// Runs one operation on every document of a batch, in order. Unlike the windowed programs,
// which stop a batch at its first error, a failure here is printed as one line on stderr
// and the batch goes on with the next document; each document whose work is on disk
// prints "DOCUMENT: done" on stdout unless `quiet`, and no sooner. A cancel (Ctrl-C) ends
// the batch before its next document; the documents done before it are kept and
// reported. Shows a progress line while it runs. Returns success when every document
// succeeded, else operation_failed.
int run_batch(std::vector<std::filesystem::path> const& documents,
              grouped_operation const& operation, std::string_view done, bool quiet);

// The same for an operation that puts each document's archive in place before it returns.
int run_batch(std::vector<std::filesystem::path> const& documents,
              std::function<void(std::filesystem::path const&)> const& operation,
              std::string_view done, bool quiet);

// The same for an operation whose archives are put in place in groups
// (pki::archive_hasher_templ, pki::archive_signer_templ).
template <typename Operation>
int run_grouped_batch(std::vector<std::filesystem::path> const& documents,
                      Operation const& operation, std::string_view done, bool quiet) {
    return run_batch(
        documents,
        grouped_operation{[&](std::filesystem::path const& document) { operation(document); },
                          [&] { return operation.take_settled(); }, [&] { operation.finish(); }},
        done, quiet);
}

} // namespace talvora::cli
