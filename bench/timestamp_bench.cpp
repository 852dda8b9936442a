// Timestamps per second against a local authority: our client timestamping 200 small
// documents into their archives over one kept-alive connection, next to a per-file shell
// loop of `openssl ts -query | curl --data-binary | openssl ts -reply` against the same
// server, in the same run. Also our own time per timestamp beyond the authority's.

#include "support/temp_folder.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/data/archive_timestamper.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace talvora;
using clock_type = std::chrono::steady_clock;

constexpr int document_count = 200;

double seconds(clock_type::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::vector<std::filesystem::path> make_documents(testing::temp_folder const& folder) {
    std::vector<std::filesystem::path> documents;
    for (int i = 0; i < document_count; ++i) {
        documents.push_back(folder.write("document-" + std::to_string(i) + ".txt",
                                         "a small document, number " + std::to_string(i) + "\n"));
    }
    return documents;
}

struct run_figures {
    double wall = 0;      // seconds for all documents
    double authority = 0; // seconds the authority spent answering
};

run_figures run_ours(testing::test_tsa_server& server,
                     std::vector<std::filesystem::path> const& documents) {
    data::archive_timestamper stamp{server.url()};
    stamp(documents.front()); // connection and first-use costs outside the measurement
    auto const authority_before = server.answering_time();
    auto const start = clock_type::now();
    for (auto const& document : documents) {
        stamp(document);
    }
    auto const wall = clock_type::now() - start;
    return {seconds(wall), seconds(server.answering_time() - authority_before)};
}

run_figures run_shell_loop(testing::test_tsa_server& server, testing::temp_folder const& folder) {
    std::string const url(server.url().begin(), server.url().end());
    auto const script = folder.write(
        "loop.sh", "cd \"$(dirname \"$0\")\"\n"
                   "for f in document-*.txt; do\n"
                   "  openssl ts -query -data \"$f\" -sha1 -cert 2>/dev/null |\n"
                   "    curl -s --noproxy '*' -H 'Content-Type: application/timestamp-query' \\\n"
                   "      --data-binary @- '" +
                       url +
                       "' |\n"
                       "    openssl ts -reply -in /dev/stdin -out \"$f.tsr\" >/dev/null 2>&1\n"
                       "done\n");
    auto const authority_before = server.answering_time();
    auto const start = clock_type::now();
    int const status = std::system(("bash '" + script.string() + "'").c_str());
    auto const wall = clock_type::now() - start;
    if (status != 0) {
        std::fprintf(stderr, "the shell loop failed (%d)\n", status);
    }
    return {seconds(wall), seconds(server.answering_time() - authority_before)};
}

} // namespace

int main() {
    testing::test_tsa_server server;
    testing::temp_folder folder;
    auto const documents = make_documents(folder);

    auto const ours = run_ours(server, documents);
    auto const connections = server.connections();
    auto const loop = run_shell_loop(server, folder);

    double const ours_rate = document_count / ours.wall;
    double const loop_rate = document_count / loop.wall;
    double const ours_ms = 1000 * ours.wall / document_count;
    double const authority_ms = 1000 * ours.authority / document_count;
    double const overhead_ms = ours_ms - authority_ms;

    std::printf("documents: %d, connections used by our client: %zu\n", document_count,
                connections);
    std::printf("our client:  %8.1f timestamps/s  (%.3f ms each)\n", ours_rate, ours_ms);
    std::printf("shell loop:  %8.1f timestamps/s  (%.3f ms each)\n", loop_rate,
                1000 * loop.wall / document_count);
    std::printf("ratio:       %8.1fx  (goal >= 40x: %s)\n", ours_rate / loop_rate,
                ours_rate / loop_rate >= 40 ? "met" : "NOT met");
    std::printf("authority:   %.3f ms per timestamp (signing the reply)\n", authority_ms);
    std::printf("our own:     %.3f ms per timestamp beyond the authority's (goal <= 1 ms: %s)\n",
                overhead_ms, overhead_ms <= 1.0 ? "met" : "NOT met");
    return 0;
}
