// Signing a large PDF file (about 200 MB of page content streams) with a timestamp from the
// local test authority, next to `pdfsig -add-signature` signing the same file, each into a
// new file, in the same iteration:
//   - talvora_s: pdf_file_signer, SHA-256, with the authority's token embedded;
//   - pdfsig_s: pdfsig (poppler) with the same certificate and key from an NSS database made
//     at start with certutil and pk12util, SHA-256 (the one digest its -add-signature
//     takes). pdfsig has no timestamp option, so it signs without one: the comparison
//     favours it by the authority's round trip;
//   - talvora_vs_pdfsig = talvora_s / pdfsig_s (the goal is at most 0.5);
//   - peak_rss_mib: this whole process's peak resident memory, the file's making and the
//     test authority included (the goal for signing is at most 64 MiB), and
//     pdfsig_peak_rss_mib, pdfsig's.

#include "large_pdf.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/pdf/signing/pdf_file_signer.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

using clock_type = std::chrono::steady_clock;
namespace testing = talvora::testing;

constexpr char const* nickname = "talvora bench signer";
constexpr char const* pkcs12_password = "bench";

template <typename Action>
double seconds(Action&& action) {
    auto const start = clock_type::now();
    action();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double peak_resident_mib(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool shell(std::string const& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An NSS database in `folder` holding the test signer's certificate, key and chain, with
// no password.
std::string make_nss_database(std::filesystem::path const& folder) {
    auto const& pki = testing::hierarchy();
    auto const pkcs12 =
        testing::make_pkcs12(pki.signer, {&pki.intermediate, &pki.root}, pkcs12_password, nickname);
    auto const file = folder / "signer.p12";
    std::ofstream{file, std::ios::binary}.write(reinterpret_cast<char const*>(pkcs12.data()),
                                                static_cast<std::streamsize>(pkcs12.size()));
    std::string const database = "sql:" + folder.string();
    if (!shell("certutil -N -d " + database + " --empty-password") ||
        !shell("pk12util -i " + file.string() + " -d " + database + " -W " + pkcs12_password)) {
        return {};
    }
    return database;
}

void sign_pdf(benchmark::State& state) {
    auto const megabytes = static_cast<std::size_t>(state.range(0));
    auto const input = talvora::bench::make_pdf(megabytes, talvora::bench::content::direct_length);
    auto const folder = std::filesystem::temp_directory_path() /
                        ("talvora-sign-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string const database = make_nss_database(folder);
    if (database.empty()) {
        state.SkipWithError("certutil or pk12util failed (package libnss3-tools)");
        return;
    }
    testing::test_tsa_server authority;
    auto const& pki = testing::hierarchy();
    talvora::pdf::signing::pdf_file_signer const signer{
        {pki.signer.cert,
         testing::signing_context(pki.signer),
         {pki.signer.cert, pki.intermediate.cert, pki.root.cert}},
        authority.url(),
        std::nullopt,
        {"Bratislava", "Benchmark", "bench@example.com"},
        talvora::pdf::signing::signature_digest::sha256};
    auto const ours = folder / "talvora.pdf";
    auto const theirs = folder / "pdfsig.pdf";
    double talvora_s = 0;
    double pdfsig_s = 0;
    bool pdfsig_signed = true;
    for (auto _ : state) {
        talvora_s += seconds([&] { signer.sign_file(input, ours); });
        pdfsig_s += seconds([&] {
            pdfsig_signed =
                pdfsig_signed && shell("pdfsig -add-signature -nssdir " + database + " -nick '" +
                                       nickname + "' -digest SHA256 -reason Benchmark " +
                                       input.string() + " " + theirs.string());
        });
    }
    auto const runs = static_cast<double>(state.iterations());
    state.counters["talvora_s"] = talvora_s / runs;
    state.counters["pdfsig_s"] = pdfsig_s / runs;
    state.counters["talvora_vs_pdfsig"] = talvora_s / pdfsig_s;
    state.counters["peak_rss_mib"] = peak_resident_mib(RUSAGE_SELF);
    state.counters["pdfsig_peak_rss_mib"] = peak_resident_mib(RUSAGE_CHILDREN);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(input)));
    if (!pdfsig_signed) {
        state.SkipWithError("pdfsig -add-signature failed");
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(input);
}

} // namespace

BENCHMARK(sign_pdf)
    ->ArgNames({"MB"})
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
