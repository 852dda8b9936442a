// Hashing and signing documents into their archives, each figure next to its peer measured
// in the same iteration:
//   - a 1 GiB document hashed, or signed, into its archive, against `openssl dgst -sha1`
//     and `sha1sum` on the same file (counters openssl_s, sha1sum_s and the ratios), with
//     the peak resident memory of a process that does only that (peak_rss_mib);
//   - a batch of 1000 documents of 4 KiB signed into their archives, against a shell loop
//     of `openssl dgst -sha1 -sign` over the same files with the same key;
//   - a document hashed into an archive of about 5 MB whose one entry inflates to 5 GiB:
//     the update carries that entry over as it is stored, against `cp` of the archive;
//   - a document verified against an archive that holds the most entries an archive may,
//     all of other documents.

#include "talvora/data/archive_entry.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/pki/utils/archive_signer.hpp"
#include "talvora/pki/utils/file_verifier.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/pem.h>

namespace {

namespace fs = std::filesystem;
using seconds = std::chrono::duration<double>;

constexpr std::size_t large_size = std::size_t{1} << 30;
constexpr int batch_size = 1000;
constexpr std::size_t small_size = 4096;

// A folder for the run, removed at exit.
fs::path const& workspace() {
    static fs::path const path = [] {
        auto const folder =
            fs::temp_directory_path() / ("talvora-archive-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder;
    }();
    return path;
}

struct remove_workspace {
    ~remove_workspace() {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() /
                           ("talvora-archive-bench-" + std::to_string(::getpid())),
                       ignored);
    }
} const cleanup;

void run(std::string const& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error{"failed: " + command};
    }
}

std::string quoted(fs::path const& path) {
    return "'" + path.string() + "'";
}

void write_document(fs::path const& path, std::size_t size, unsigned seed) {
    std::ofstream out{path, std::ios::binary};
    std::vector<char> block(std::min<std::size_t>(size, 1 << 20));
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 31 + seed);
    }
    for (std::size_t written = 0; written < size; written += block.size()) {
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
}

fs::path const& large_document() {
    static fs::path const path = [] {
        auto const file = workspace() / "large.bin";
        write_document(file, large_size, 7);
        return file;
    }();
    return path;
}

// A signer's certificate and key, made by the openssl command line; the key is also put in
// the user's store (in the workspace) where the signer finds it.
struct signer_files {
    fs::path key_pem;
    talvora::pki::certificate certificate;
};

signer_files const& signer() {
    static signer_files const files = [] {
        auto const store = workspace() / "stores";
        ::setenv("TALVORA_STORE_DIR", store.c_str(), 1);
        talvora::pki::set_passphrase_prompt(
            [](talvora::pki::passphrase_request const&, talvora::utils::secret_buffer& answer) {
                return answer.assign("bench passphrase");
            });
        auto const key = workspace() / "key.pem";
        auto const cer = workspace() / "signer.cer";
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "
            "'/CN=Bench Signer/emailAddress=bench@example.org' -keyout " +
            quoted(key) + " -outform DER -out " + quoted(cer) + " 2>/dev/null");
        std::ifstream in{cer, std::ios::binary};
        std::vector<std::uint8_t> const der{std::istreambuf_iterator<char>{in}, {}};
        auto certificate = talvora::pki::certificate::from_der(der);
        talvora::detail::bio_ptr const pem{BIO_new_file(key.c_str(), "r")};
        talvora::detail::evp_pkey_ptr const private_key{
            PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr)};
        if (!private_key) {
            throw std::runtime_error{"cannot read " + key.string()};
        }
        talvora::pki::private_keys::store(certificate.thumbprint(), *private_key,
                                          "bench passphrase",
                                          {talvora::localisation::uncatalogued, L"bench"});
        return signer_files{key, std::move(certificate)};
    }();
    return files;
}

seconds timed(std::function<void()> const& action) {
    auto const start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
}

// The peak resident memory of a child process that runs `action` once.
double child_peak_rss_mib(std::function<void()> const& action) {
    pid_t const child = ::fork();
    if (child == 0) {
        try {
            action();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error{"the measured child failed"};
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One operation over the large document, timed against openssl dgst and sha1sum on the
// same file in the same iteration.
void large_document_against_peers(benchmark::State& state,
                                  std::function<void(fs::path const&)> const& operation) {
    auto const& document = large_document();
    auto const archive = fs::path{document.string() + ".talvora"};
    seconds ours{}, openssl{}, sha1sum{};
    for (auto _ : state) {
        fs::remove(archive);
        seconds const mine = timed([&] { operation(document); });
        openssl += timed([&] { run("openssl dgst -sha1 " + quoted(document) + " >/dev/null"); });
        sha1sum += timed([&] { run("sha1sum " + quoted(document) + " >/dev/null"); });
        ours += mine;
        state.SetIterationTime(mine.count());
    }
    auto const n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours.count() / n;
    state.counters["openssl_s"] = openssl.count() / n;
    state.counters["sha1sum_s"] = sha1sum.count() / n;
    state.counters["x_openssl"] = ours.count() / openssl.count();
    state.counters["x_sha1sum"] = ours.count() / sha1sum.count();
    fs::remove(archive);
    state.counters["peak_rss_mib"] = child_peak_rss_mib([&] { operation(document); });
    fs::remove(archive);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(large_size));
}

void hash_1gib_document(benchmark::State& state) {
    talvora::pki::archive_hasher_templ<talvora::pki::empty_metadata_getter> const hasher{
        talvora::pki::acquire()};
    large_document_against_peers(state, [&](fs::path const& document) {
        hasher(document);
        hasher.finish();
    });
}

void sign_1gib_document(benchmark::State& state) {
    talvora::pki::archive_signer_templ<talvora::pki::empty_metadata_getter> const sign{
        signer().certificate};
    large_document_against_peers(state, [&](fs::path const& document) {
        sign(document);
        sign.finish();
    });
}

// A new folder of small documents without archives. Each batch gets its own: removing the
// archives of the batch before would time the file system's reuse of the inodes just
// freed, which is not the work of signing.
std::vector<fs::path> small_documents(int batch) {
    auto const folder = workspace() / ("batch-" + std::to_string(batch));
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    for (int i = 0; i < batch_size; ++i) {
        paths.push_back(folder / ("document-" + std::to_string(i) + ".pdf"));
        write_document(paths.back(), small_size, static_cast<unsigned>(i));
    }
    return paths;
}

void sign_1000_small_documents(benchmark::State& state) {
    auto const& files = signer();
    seconds ours{}, loop{};
    int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto const documents = small_documents(++batch);
        auto const shell_loop = "for f in '" + documents.front().parent_path().string() +
                                "'/*.pdf; do openssl dgst -sha1 -sign " + quoted(files.key_pem) +
                                " -out /dev/null \"$f\" || exit 1; done";
        state.ResumeTiming();
        seconds const mine = timed([&] {
            talvora::pki::archive_signer_templ<talvora::pki::empty_metadata_getter> const sign{
                files.certificate};
            for (auto const& document : documents) {
                sign(document);
            }
            sign.finish();
        });
        loop += timed([&] { run(shell_loop); });
        ours += mine;
        state.SetIterationTime(mine.count());
    }
    auto const n = static_cast<double>(state.iterations());
    state.counters["documents_per_s"] = batch_size * n / ours.count();
    state.counters["shell_loop_documents_per_s"] = batch_size * n / loop.count();
    state.counters["x_faster_than_shell_loop"] = loop.count() / ours.count();
    state.SetItemsProcessed(state.iterations() * batch_size);
}

// A document and a pristine archive for it made by Python's zipfile, kept for the run.
fs::path python_archive(std::string const& name, std::string const& body) {
    auto const document = workspace() / name;
    auto const pristine = workspace() / (name + ".pristine");
    if (!fs::exists(pristine)) {
        write_document(document, small_size, 3);
        auto const script = workspace() / (name + ".py");
        std::ofstream{script} << "import sys, zipfile\nout = sys.argv[1]\n" << body;
        run("python3 " + quoted(script) + " " + quoted(pristine));
    }
    return document;
}

// Written by hand, as a hostile tool would: zip's 32-bit size field cannot say 5 GiB, so
// the entry claims 1 GiB; its data inflates to 5 GiB all the same.
constexpr char const* five_gib_bomb = R"(import struct, zlib
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
block = bytes(1 << 20)
crc, parts = 0, []
for _ in range(5 * 1024):
    parts.append(packer.compress(block))
    crc = zlib.crc32(block, crc)
parts.append(packer.flush())
data, name, size = b''.join(parts), b'bomb.bin', (5 << 30) & 0xFFFFFFFF
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x5021, crc, len(data), size,
                    len(name), 0) + name
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x5021, crc,
                      len(data), size, len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
open(out, 'wb').write(local + data + central + end)
)";

void update_archive_holding_a_5gib_bomb(benchmark::State& state) {
    auto const document = python_archive("bomb.pdf", five_gib_bomb);
    auto const pristine = fs::path{document.string() + ".pristine"};
    auto const archive = fs::path{document.string() + ".talvora"};
    talvora::pki::archive_hasher_templ<talvora::pki::empty_metadata_getter> const hasher{
        talvora::pki::acquire()};
    seconds ours{}, copy{};
    for (auto _ : state) {
        fs::copy_file(pristine, archive, fs::copy_options::overwrite_existing);
        seconds const mine = timed([&] {
            hasher(document);
            hasher.finish();
        });
        copy += timed([&] { run("cp " + quoted(pristine) + " " + quoted(archive)); });
        ours += mine;
        state.SetIterationTime(mine.count());
    }
    auto const n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours.count() / n;
    state.counters["cp_s"] = copy.count() / n;
    state.counters["archive_mib"] = static_cast<double>(fs::file_size(pristine)) / (1 << 20);
}

void verify_a_full_archive(benchmark::State& state) {
    auto const entries = static_cast<int>(talvora::data::max_archive_entries);
    auto const document = python_archive(
        "crowded.pdf", "with zipfile.ZipFile(out, 'w') as z:\n"
                       "    for i in range(" +
                           std::to_string(entries) +
                           "):\n"
                           "        z.writestr('o%d.other.pdf.tvasig' % i, b'00000000garbage')\n");
    fs::copy_file(fs::path{document.string() + ".pristine"},
                  fs::path{document.string() + ".talvora"}, fs::copy_options::overwrite_existing);
    auto const verifier = talvora::pki::make_file_verifier();
    for (auto _ : state) {
        talvora::pki::file_verification_results results;
        verifier(document, results, true);
        if (!results.valid) {
            state.SkipWithError("the archive was not read to its end");
        }
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

} // namespace

BENCHMARK(hash_1gib_document)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sign_1gib_document)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sign_1000_small_documents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(update_archive_holding_a_5gib_bomb)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(verify_a_full_archive)->Unit(benchmark::kMillisecond)->Iterations(3);
