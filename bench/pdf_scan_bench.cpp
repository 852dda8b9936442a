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

#include "talvora/pdf/file_source.hpp"
#include "talvora/pdf/scan.hpp"
#include "talvora/pdf/single_pass_scan.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::size_t content_size = 64 * 1024;

// A file of `megabytes` MB: a catalog, a page tree, and pages each with one content stream
// of random bytes; a classic cross-reference table at the end.
enum class content { direct_length, indirect_length, object_text, mixed };

std::string stream_object(std::string const& data, content kind, std::size_t length_object) {
    if (kind == content::object_text) {
        return "<</Type/Font/Widths[" + data + "]>>";
    }
    std::string const length = kind == content::indirect_length
                                   ? std::to_string(length_object) + " 0 R"
                                   : std::to_string(data.size());
    return "<</Length " + length + ">>stream\n" + data + "\nendstream";
}

// Random octets, or for object text numbers and names such as a font's widths.
void fill(std::string& data, content kind, std::mt19937_64& random) {
    if (kind != content::object_text) {
        data.resize(content_size);
        for (auto& byte : data) {
            byte = static_cast<char>(random());
        }
        return;
    }
    data.clear();
    while (data.size() < content_size - 16) {
        data += std::to_string(random() % 1000) + (random() % 8 == 0 ? " /Glyph " : " ");
    }
}

std::filesystem::path make_pdf(std::size_t megabytes, content kind) {
    auto const path =
        std::filesystem::temp_directory_path() /
        ("talvora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes) + "-" +
         std::to_string(static_cast<int>(kind)) + ".pdf");
    std::size_t const pages = megabytes * 1000 * 1000 / content_size;
    std::ofstream out{path, std::ios::binary};
    std::vector<std::uint64_t> offsets;
    auto const object = [&](std::string const& text) {
        offsets.push_back(static_cast<std::uint64_t>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << text << "\nendobj\n";
    };
    out << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    object("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (std::size_t page = 0; page < pages; ++page) {
        kids += std::to_string(3 + page * 3) + " 0 R ";
    }
    object("<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
    std::mt19937_64 random{42};
    std::string data(content_size, '\0');
    for (std::size_t page = 0; page < pages; ++page) {
        std::size_t const number = 3 + page * 3;
        object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " +
               std::to_string(number + 1) + " 0 R>>");
        content const page_kind = kind != content::mixed ? kind
                                  : page % 2 == 0        ? content::direct_length
                                                         : content::object_text;
        fill(data, page_kind, random);
        object(stream_object(data, page_kind, number + 2));
        object(std::to_string(data.size()));
    }
    auto const table = static_cast<std::uint64_t>(out.tellp());
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        out << entry;
    }
    out << "trailer\n<</Size " << offsets.size() + 1 << "/Root 1 0 R>>\nstartxref\n"
        << table << "\n%%EOF\n";
    return path;
}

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
