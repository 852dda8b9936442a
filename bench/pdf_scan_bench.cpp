// Reading the facts of a large PDF file (about 200 MB of page content streams, the way
// most of a real file is stream data), each figure next to its peers measured on the same
// file in the same iteration:
//   - the single forward scan, and the whole reading (scan, cross-reference sections and
//     page tree), against a loop that reads the file through the same 16 KiB buffer and
//     classifies every byte by a table (counters loop_s, scan_s, read_s and the ratios
//     loop_s / scan_s, loop_s / read_s; the goal is at least 0.75);
//   - `qpdf --check` and `pdfsig` on the same file (qpdf_s, pdfsig_s);
//   - the peak resident memory (peak_rss_mib), which must not grow with the file: compare
//     the 16 MB and 200 MB runs.
// Four kinds of file: streams with direct /Length values; streams with indirect /Length
// values (the scan then looks for endstream through the data); as the worst case, the same
// amount of object text instead of stream data (every octet goes through the lexer); and
// half of each, page by page (streams with direct /Length values and object text).

#include "large_pdf.hpp"
#include "talvora/pdf/file_source.hpp"
#include "talvora/pdf/scan.hpp"
#include "talvora/pdf/single_pass_scan.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using talvora::bench::content;
using talvora::bench::make_pdf;
using clock_type = std::chrono::steady_clock;

// The baseline: every byte read through a 16 KiB buffer and counted by its class.
std::uint64_t classify_bytes(std::filesystem::path const& path) {
    static std::array<std::uint8_t, 256> const classes = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned char c : std::string_view{" \t\n\r\f\v"}) {
            table[c] = 1;
        }
        for (unsigned char c : std::string_view{"()<>[]{}/%"}) {
            table[c] = 2;
        }
        table[0] = 1;
        return table;
    }();
    talvora::pdf::file_source const source{path};
    std::vector<std::uint8_t> buffer(16384);
    std::array<std::uint64_t, 3> counts{};
    for (std::uint64_t at = 0;;) {
        std::size_t const got = source.read_at(at, buffer);
        if (got == 0) {
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            ++counts[classes[buffer[i]]];
        }
        at += got;
    }
    return counts[0] + 2 * counts[1] + 3 * counts[2];
}

double peak_resident_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <typename Action>
double seconds(Action&& action) {
    auto const start = clock_type::now();
    action();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double command_seconds(std::string const& command) {
    return seconds(
        [&] { benchmark::DoNotOptimize(std::system((command + " >/dev/null 2>&1").c_str())); });
}

void scan_pdf(benchmark::State& state) {
    auto const megabytes = static_cast<std::size_t>(state.range(0));
    auto const path = make_pdf(megabytes, static_cast<content>(state.range(1)));
    double loop_s = 0;
    double scan_s = 0;
    double read_s = 0;
    double qpdf_s = 0;
    double pdfsig_s = 0;
    for (auto _ : state) {
        loop_s += seconds([&] { benchmark::DoNotOptimize(classify_bytes(path)); });
        scan_s += seconds([&] {
            talvora::pdf::file_source const source{path};
            benchmark::DoNotOptimize(talvora::pdf::scan_single_pass(source));
        });
        read_s += seconds([&] { benchmark::DoNotOptimize(talvora::pdf::scan(path)); });
        qpdf_s += command_seconds("qpdf --check " + path.string());
        pdfsig_s += command_seconds("pdfsig " + path.string());
    }
    auto const runs = static_cast<double>(state.iterations());
    state.counters["loop_s"] = loop_s / runs;
    state.counters["scan_s"] = scan_s / runs;
    state.counters["read_s"] = read_s / runs;
    state.counters["qpdf_s"] = qpdf_s / runs;
    state.counters["pdfsig_s"] = pdfsig_s / runs;
    state.counters["scan_speed_vs_loop"] = loop_s / scan_s;
    state.counters["read_speed_vs_loop"] = loop_s / read_s;
    state.counters["peak_rss_mib"] = peak_resident_mib();
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(scan_pdf)
    ->ArgNames({"MB", "content"})
    ->Args({16, static_cast<int>(content::direct_length)})
    ->Args({200, static_cast<int>(content::direct_length)})
    ->Args({200, static_cast<int>(content::indirect_length)})
    ->Args({16, static_cast<int>(content::object_text)})
    ->Args({200, static_cast<int>(content::object_text)})
    ->Args({200, static_cast<int>(content::mixed)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
