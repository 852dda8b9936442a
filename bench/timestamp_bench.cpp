// Timestamps per second against a local authority: our client timestamping 200 small
// documents into their archives over one kept-alive connection, next to a per-file shell
// loop of `openssl ts -query | curl --data-binary | openssl ts -reply` against the same
// server, in the same run. Also our own time per timestamp beyond the authority's.

#include "support/temp_folder.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace talvora;
using clock_type = std::chrono::steady_clock;

// Used by every run and as the divisor of every per-timestamp figure.
constexpr int document_count = 200;

double seconds(clock_type::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each document's text carries its number, so every document has different content and hash;
// temp_folder::write returns the path it wrote.
std::vector<std::filesystem::path> make_documents(testing::temp_folder const& folder) {
    std::vector<std::filesystem::path> documents;
    for (int i = 0; i < document_count; ++i) {
        documents.push_back(folder.write("document-" + std::to_string(i) + ".txt",
                                         "a small document, number " + std::to_string(i) + "\n"));
    }
    return documents;
}

// authority is the difference of server.answering_time() before and after a run; the shell loop
// leaves client at zero.
struct run_figures {
    double wall = 0;      // seconds for all documents
    double authority = 0; // seconds the authority spent answering
    double client = 0;    // processor seconds of the thread that ran the client
};

// The processor time of the calling thread: the client's own work, whatever the authority
// (on its own threads) and the waits cost.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds plus nanoseconds as one double, so two readings subtract directly.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

run_figures run_ours(testing::test_tsa_server& server,
                     std::vector<std::filesystem::path> const& documents) {
    pki::archive_timestamper stamp{server.url()};
    stamp(documents.front()); // connection and first-use costs outside the measurement
    auto const authority_before = server.answering_time();
    auto const start = clock_type::now();
    double const client_start = thread_seconds();
    for (auto const& document : documents) {
        stamp(document);
    }
    // finish() runs inside the measured span, so whatever it completes counts in the wall time.
    stamp.finish();
    auto const wall = clock_type::now() - start;
    // client is thread processor time since client_start, covering the loop and finish().
    return {seconds(wall), seconds(server.answering_time() - authority_before),
            thread_seconds() - client_start};
}

// The exchange alone: request, nonce, transfer, reading and checking the reply, no archive.
run_figures run_requests_only(testing::test_tsa_server& server) {
    pki::timestamp_client const client{server.url()};
    // One context is acquired and reused for every hash in the loop.
    auto const context = pki::acquire();
    auto const authority_before = server.answering_time();
    auto const start = clock_type::now();
    double const client_start = thread_seconds();
    // The same 8 bytes are hashed for every request, so every request carries the same digest.
    auto const data = octet_buffer::of_size(8);
    for (int i = 0; i < document_count; ++i) {
        auto const h = pki::sha1_hash(context);
        pki::add(h, data.span());
        // A non-zero status throws; main does not catch it, so the program ends there.
        if (client.request_timestamp(h, context).status != 0) {
            throw std::runtime_error{"the authority refused a timestamp"};
        }
    }
    auto const wall = clock_type::now() - start;
    return {seconds(wall), seconds(server.answering_time() - authority_before),
            thread_seconds() - client_start};
}

run_figures run_shell_loop(testing::test_tsa_server& server, testing::temp_folder const& folder) {
    std::wstring const wide_url = server.url();
    // Copies each wide character into a char, which keeps the URL as it is while it is plain
    // ASCII.
    std::string const url(wide_url.begin(), wide_url.end());
    // The script changes to its own folder so document-*.txt matches the documents; each file's
    // query is piped through curl and the reply saved next to it as .tsr.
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
    // A failing loop is only reported; its figures are still returned and printed.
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
    // Read right after our archive run, before the other runs use the server.
    auto const connections = server.connections();
    auto const exchange = run_requests_only(server);
    auto const loop = run_shell_loop(server, folder);

    // A wall of 0.5 s gives 1000 × 0.5 / 200 = 2.5 ms per timestamp.
    auto const per_stamp_ms = [](run_figures const& f) { return 1000 * f.wall / document_count; };
    auto const authority_ms = [](run_figures const& f) {
        return 1000 * f.authority / document_count;
    };
    // The same 0.5 s gives 200 / 0.5 = 400 timestamps per second.
    auto const rate = [](run_figures const& f) { return document_count / f.wall; };

    std::printf("documents: %d, connections used by our client: %zu\n", document_count,
                connections);
    std::printf("%-34s %8.1f timestamps/s  %7.3f ms each (authority %.3f ms)\n",
                "our client, into the archives:", rate(ours), per_stamp_ms(ours),
                authority_ms(ours));
    std::printf("%-34s %8.1f timestamps/s  %7.3f ms each (authority %.3f ms)\n",
                "our client, exchange only:", rate(exchange), per_stamp_ms(exchange),
                authority_ms(exchange));
    std::printf("%-34s %8.1f timestamps/s  %7.3f ms each\n",
                "openssl | curl | openssl loop:", rate(loop), per_stamp_ms(loop));
    std::printf("ratio to the loop: %.1fx into the archives, %.1fx exchange only (goal >= 40x)\n",
                rate(ours) / rate(loop), rate(exchange) / rate(loop));
    // Wall time per timestamp minus the authority's answering time: our processing and waiting
    // beyond the server's own work.
    std::printf("our own time beyond the authority's: %.3f ms into the archives, %.3f ms "
                "exchange only (goal <= 1 ms)\n",
                per_stamp_ms(ours) - authority_ms(ours),
                per_stamp_ms(exchange) - authority_ms(exchange));
    auto const client_ms = [](run_figures const& f) { return 1000 * f.client / document_count; };
    // The archive side is the difference in client processor time per timestamp between the
    // archive run and the exchange-only run.
    std::printf("client processor time per timestamp: %.3f ms into the archives, %.3f ms "
                "exchange only; the archive side %.3f ms (goals <= 0.5 ms, <= 0.3 ms)\n",
                client_ms(ours), client_ms(exchange), client_ms(ours) - client_ms(exchange));
    return 0;
}
