// Reading documents in chunks: throughput for a large file, with memory that does not grow
// with the file (the peak resident size is reported as a counter).

#include "talvora/data/file.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

std::filesystem::path make_document(std::size_t size) {
    auto const path = std::filesystem::temp_directory_path() /
                      ("talvora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size));
    std::ofstream out{path, std::ios::binary};
    std::vector<char> const block(1 << 20, 'x');
    for (std::size_t written = 0; written < size; written += block.size()) {
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    return path;
}

// ru_maxrss is the peak for the whole process so far, in KiB on Linux, so dividing by 1024 gives
// MiB; it includes making the file.
double peak_resident_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void read_file_in_chunks(benchmark::State& state) {
    // The argument is in MiB: Arg(16) shifts to 16,777,216 bytes.
    auto const size = static_cast<std::size_t>(state.range(0)) << 20;
    auto const path = make_document(size);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        talvora::data::read_file_in_chunks(
            path, [&sum](std::span<std::uint8_t const> chunk) { sum += chunk.size(); });
        benchmark::DoNotOptimize(sum);
    }
    // Iterations times file size lets the library report throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["peak_rss_mib"] = peak_resident_mib();
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(read_file_in_chunks)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
