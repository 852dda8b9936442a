// Verifying documents, each figure next to its peer measured in the same run:
//   - 1000 documents of 4 KiB, each with a hash, a signature and a timestamp in its archive,
//     verified by the library and by the built `talvora verify --require
//     hash,signature,timestamp` over their folder, against a per-file shell loop of
//     `openssl dgst -verify` and `openssl ts -verify` over the same evidence; the peak
//     resident memory is printed after each hundred documents;
//   - one 1 GiB document with a hash entry, against `openssl dgst -sha1` on the same file.
// Run: build/release/bench/verify_bench [document count [--no-large] [--keep]]
// With --keep the folders stay and the command to verify them again is printed (for a
// profiler).

#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/pki/utils/archive_signer.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <openssl/pem.h>

namespace {

namespace fs = std::filesystem;
using seconds = std::chrono::duration<double>;
using namespace talvora;

// Every folder and file of the run lives under this per-process path; main removes it unless
// --keep is given.
fs::path const workspace =
    fs::temp_directory_path() / ("talvora-verify-bench-" + std::to_string(::getpid()));

// Any non-zero exit status throws; main catches it, prints it and skips the parts not yet run.
void run(std::string const& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error{"failed: " + command};
    }
}

std::string quoted(fs::path const& path) {
    return "'" + path.string() + "'";
}

// Processor time used so far by this process and the commands it waited for.
double processor_seconds() {
    double total = 0;
    // Adds user and system time of this process and of its waited-for children, so the shell
    // commands count as well.
    for (int const who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        for (timeval const& time : {usage.ru_utime, usage.ru_stime}) {
            total += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        }
    }
    return total;
}

// Elapsed time, and processor time, which other work on a busy machine disturbs less.
struct timing {
    double elapsed = 0;
    double processor = 0;
};

// Both figures are differences of readings taken around action, so they cover only the action.
timing timed(std::function<void()> const& action) {
    auto const start = std::chrono::steady_clock::now();
    double const start_processor = processor_seconds();
    action();
    return {seconds{std::chrono::steady_clock::now() - start}.count(),
            processor_seconds() - start_processor};
}

// ru_maxrss is in KiB on Linux; the division gives MiB.
double peak_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void write_file(fs::path const& path, std::string const& bytes) {
    std::ofstream out{path, std::ios::binary};
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the public key as PEM into a memory BIO and copies its bytes into the string before
// bio_ptr releases the BIO.
std::string pem_key(EVP_PKEY* key) {
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    PEM_write_bio_PUBKEY(out.get(), key);
    char* data = nullptr;
    long const length = BIO_get_mem_data(out.get(), &data);
    return {data, static_cast<std::size_t>(length)};
}

fs::path const documents_folder = workspace / "documents";
fs::path const evidence_folder = workspace / "evidence";

// Hash, signature and timestamp of one document: in its archive, and as separate files
// for the openssl tool in the evidence folder.
void make_evidence(fs::path const& document, std::string const& content) {
    // Evidence files take the document's file name: doc7.bin gives evidence/doc7.bin.tsr and
    // evidence/doc7.bin.sig.
    auto const evidence = evidence_folder / document.filename();
    auto const& h = testing::hierarchy();
    write_file(document, content);
    pki::hash_into_archive(pki::acquire(), document, {});
    pki::sign_into_archive(testing::signing_context(h.signer),
                           h.signer.cert.name(pki::name_kind::email), h.signer.cert.encoded(),
                           document, {});

    // The timestamp is built without the server: SHA-1 of the content, a request with a fixed
    // nonce, and a granted reply from make_tsa_reply.
    auto const digest = pki::sha1_hash(pki::acquire());
    pki::add(digest, {reinterpret_cast<std::uint8_t const*>(content.data()), content.size()});
    // The arcs of the SHA-1 algorithm identifier placed in the request.
    std::uint32_t const sha1[] = {1, 3, 14, 3, 2, 26};
    std::uint8_t const nonce[] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto const request = asn1::build_time_stamp_req(sha1, pki::value(digest).span(), nonce, true);
    std::string const reply =
        testing::make_tsa_reply(std::string{request.as_chars()}, testing::tsa_answer::grant);
    data::archive archive{fs::path{document.string() + ".talvora"}, true};
    archive.create_entry(utils::utf8_to_wide(document.filename().string()) + L".tvatsp")
        .write({reinterpret_cast<std::uint8_t const*>(reply.data()), reply.size()});
    archive.commit();
    // The same reply bytes are given to openssl ts -verify.
    write_file(evidence.string() + ".tsr", reply);

    std::string signature;
    auto const signed_hash = pki::sha1_hash(testing::signing_context(h.signer));
    pki::add(signed_hash, {reinterpret_cast<std::uint8_t const*>(content.data()), content.size()});
    auto const little_endian = pki::sign(signed_hash);
    // The bytes from pki::sign are written in reverse order as the file that openssl dgst -verify
    // reads.
    signature.assign(little_endian.as_chars().rbegin(), little_endian.as_chars().rend());
    write_file(evidence.string() + ".sig", signature);
}

// The command that verifies the documents' folder as a user would.
std::string verify_command() {
    // TALVORA_STORE_DIR gives the command line the same stores folder main sets for this process;
    // TALVORA_CLI is the path of the built tool.
    return "TALVORA_STORE_DIR=" + quoted(workspace / "stores") + " " + quoted(TALVORA_CLI) +
           " verify --require hash,signature,timestamp " + quoted(documents_folder);
}

void small_documents(int count) {
    auto const& h = testing::hierarchy();
    // The authority's certificate goes into the Trust store so the timestamps can be verified;
    // main sets TALVORA_STORE_DIR before this runs.
    pki::cert_store::open_system(L"Trust").add(h.tsa.cert);
    fs::create_directories(documents_folder);
    fs::create_directories(evidence_folder);
    write_file(workspace / "signer.pub", pem_key(h.signer.key.get()));
    write_file(workspace / "root.pem", testing::to_pem(h.root.cert));
    write_file(workspace / "chain.pem", testing::to_pem(h.intermediate.cert));
    std::vector<fs::path> documents;
    for (int i = 0; i < count; ++i) {
        documents.push_back(documents_folder / ("doc" + std::to_string(i) + ".bin"));
        // Every document differs: for i = 27 it is 4096 'b' characters followed by "27".
        make_evidence(documents.back(),
                      std::string(4096, static_cast<char>('a' + i % 26)) + std::to_string(i));
    }

    auto const verifier = pki::make_file_verifier();
    int valid = 0;
    auto const ours = timed([&] {
        for (std::size_t i = 0; i < documents.size(); ++i) {
            pki::file_verification_results results;
            verifier(documents[i], results, true);
            // A document counts as valid only with exactly one hash, one signature and one
            // timestamp result.
            valid += results.hashes.size() == 1 && results.signatures.size() == 1 &&
                     results.timestamps.size() == 1;
            // Prints after documents 100, 200 and so on; the peak shows whether memory grows with
            // the count.
            if ((i + 1) % 100 == 0) {
                std::printf("  after %4zu documents: peak resident %.1f MiB\n", i + 1,
                            peak_rss_mib());
            }
        }
    });
    auto const command_line = verify_command();
    // The tool verifies the whole folder in one run; its output is discarded.
    auto const tool = timed([&] { run(command_line + " >/dev/null"); });
    auto const script = workspace / "loop.sh";
    // Each .sig names its document: doc3.bin.sig gives n = doc3.bin; the first failing check ends
    // the script with status 1, which makes run throw.
    write_file(script, "cd " + quoted(evidence_folder) + " || exit 1\nfor s in *.sig; do\n" +
                           "  n=${s%.sig}\n" + "  d=" + quoted(documents_folder) + "/$n\n" +
                           "  openssl dgst -sha1 -verify " + quoted(workspace / "signer.pub") +
                           " -signature \"$n.sig\" \"$d\" >/dev/null || exit 1\n"
                           "  openssl ts -verify -data \"$d\" -in \"$n.tsr\" -CAfile " +
                           quoted(workspace / "root.pem") + " -untrusted " +
                           quoted(workspace / "chain.pem") +
                           " >/dev/null 2>&1 || exit 1\n"
                           "done\n");
    auto const loop = timed([&] { run("sh " + quoted(script)); });
    // Each ratio is loop time over ours, so a figure above 1 means faster than the loop.
    std::printf("%d documents (%d fully valid), openssl loop %.3f s (processor %.3f s):\n", count,
                valid, loop.elapsed, loop.processor);
    for (auto const& [what, measured] :
         {std::pair{"library     ", ours}, std::pair{"command line", tool}}) {
        std::printf("  %s %.3f s (%.0f documents/s), ratio %.1fx; processor %.3f s (%.0f "
                    "documents/s), ratio %.1fx\n",
                    what, measured.elapsed, count / measured.elapsed,
                    loop.elapsed / measured.elapsed, measured.processor, count / measured.processor,
                    loop.processor / measured.processor);
    }
}

void large_document() {
    auto const document = workspace / "large.bin";
    {
        std::ofstream out{document, std::ios::binary};
        std::string const block(1 << 20, 'x');
        // 1024 blocks of 1 MiB make 1 GiB.
        for (int i = 0; i < 1024; ++i) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // Only a hash entry is added, so the verification below is hashing the file.
    pki::hash_into_archive(pki::acquire(), document, {});
    auto const verifier = pki::make_file_verifier();
    auto const ours = timed([&] {
        pki::file_verification_results results;
        verifier(document, results, true);
    });
    auto const peer = timed([&] { run("openssl dgst -sha1 " + quoted(document) + " >/dev/null"); });
    std::printf("1 GiB document: ours %.3f s, openssl dgst -sha1 %.3f s, ratio %.2fx\n",
                ours.elapsed, peer.elapsed, ours.elapsed / peer.elapsed);
}

} // namespace

int main(int argc, char** argv) {
    // The first argument is the document count; std::atoi gives 0 for text that isn't a number.
    int const count = argc > 1 ? std::atoi(argv[1]) : 1000;
    // Options start at argv[2]; std::min keeps the range empty when fewer arguments are given.
    std::vector<std::string_view> const options(argv + std::min(argc, 2), argv + argc);
    auto const given = [&](std::string_view option) {
        return std::ranges::find(options, option) != options.end();
    };
    fs::create_directories(workspace);
    ::setenv("TALVORA_STORE_DIR", (workspace / "stores").c_str(), 1);
    try {
        small_documents(count);
        if (!given("--no-large")) {
            large_document();
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    // With --keep the program returns before the workspace is removed.
    if (given("--keep")) {
        std::printf("kept %s; verify again with:\n%s\n", workspace.c_str(),
                    verify_command().c_str());
        return 0;
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(workspace, ignored);
}
