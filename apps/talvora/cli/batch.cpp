#include "cli/batch.hpp"

#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/terminal.hpp"

#include <cstdio>

namespace talvora::cli {

int run_batch(std::vector<std::filesystem::path> const& documents,
              std::function<void(std::filesystem::path const&)> const& operation,
              std::function<void()> const& finish, std::string_view done, bool quiet) {
    progress_line progress{documents.size()};
    bool all = true;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        auto const& document = documents[i];
        std::string const name = document.string();
        progress.show(i, name);
        bool const completed = run_for(name, [&] { operation(document); });
        progress.clear();
        if (completed && !quiet) {
            std::printf("%s: %.*s\n", printable(name).c_str(), static_cast<int>(done.size()),
                        done.data());
            std::fflush(stdout);
        }
        all = completed && all;
    }
    if (finish) {
        all = run_for({}, finish) && all;
    }
    return all ? success : operation_failed;
}

} // namespace talvora::cli
