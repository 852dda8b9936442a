#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace talvora::cli {

// Runs one operation on every document of a batch, in order. Unlike the windowed programs,
// which stop a batch at its first error, a failure here is printed as one line on stderr
// and the batch goes on with the next document; each success prints "DOCUMENT: done" on
// stdout unless `quiet`. Shows a progress line while it runs. `finish`, when given, ends
// the batch (operations that put their archives in place in groups do the last group
// there); its failure is one more error line. Returns success when every document and the
// finish succeeded, else operation_failed.
int run_batch(std::vector<std::filesystem::path> const& documents,
              std::function<void(std::filesystem::path const&)> const& operation,
              std::function<void()> const& finish, std::string_view done, bool quiet);

} // namespace talvora::cli
