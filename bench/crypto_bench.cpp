// Hashing and signing through the cryptographic context, next to the same work done with
// plain OpenSSL calls: SHA-1 over a 1 GiB document read in 32 KiB chunks, and RSA-2048
// signatures and verifications per second. bench/crypto-vs-openssl prints the openssl
// command line's own figures beside these.

#include "talvora/data/file.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/pki/csp.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/rsa.h>

namespace {

// 2^30 bytes, written as 1024 whole 1 MiB blocks, so no write is partial.
constexpr std::size_t document_size = std::size_t{1} << 30;

// The file is written on the first call only. Its name carries the process id, so two concurrent
// runs do not share a file.
std::filesystem::path const& document() {
    static std::filesystem::path const path = [] {
        auto const file = std::filesystem::temp_directory_path() /
                          ("talvora-crypto-bench-" + std::to_string(::getpid()));
        std::ofstream out{file, std::ios::binary};
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i * 31);
        }
        for (std::size_t written = 0; written < document_size; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return file;
    }();
    return path;
}

void sha1_through_context(benchmark::State& state) {
    auto const context = talvora::pki::acquire();
    // Called before the loop so that writing the 1 GiB file falls outside the timed iterations.
    document();
    for (auto _ : state) {
        // A fresh hash each iteration, and the whole file is read again each time.
        auto const h = talvora::pki::sha1_hash(context);
        talvora::data::read_file_in_chunks(
            document(), [&h](std::span<std::uint8_t const> chunk) { talvora::pki::add(h, chunk); });
        benchmark::DoNotOptimize(talvora::pki::value(h));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document_size));
}

void sha1_plain_loop(benchmark::State& state) {
    // Allocated once, outside the loop, so only reading and hashing are timed.
    std::vector<unsigned char> buffer(32768);
    document();
    for (auto _ : state) {
        talvora::detail::unique_fd const fd{::open(document().c_str(), O_RDONLY)};
        talvora::detail::evp_md_ctx_ptr const context{EVP_MD_CTX_new()};
        EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr);
        // The loop ends when read returns 0 at end of file, or a negative value.
        for (ssize_t got; (got = ::read(fd.get(), buffer.data(), buffer.size())) > 0;) {
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // For SHA-1, `length` receives 20 of the EVP_MAX_MD_SIZE bytes.
        EVP_DigestFinal_ex(context.get(), digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document_size));
}

// One RSA-2048 key, generated on the first call and shared by both RSA benchmarks. The first call
// comes before their loops, so key generation is not timed.
talvora::pki::csp const& signing_context() {
    static talvora::pki::csp const context{std::make_shared<talvora::pki::provider const>(
        talvora::pki::provider{L"bench", {}, talvora::detail::evp_pkey_ptr{EVP_RSA_gen(2048)}})};
    return context;
}

// Hashes three fixed bytes into a fresh hash object bound to `context`.
talvora::pki::hash small_hash(talvora::pki::csp const& context) {
    auto const h = talvora::pki::sha1_hash(context);
    std::uint8_t const data[] = {1, 2, 3};
    talvora::pki::add(h, data);
    return h;
}

void rsa2048_sign(benchmark::State& state) {
    auto const& context = signing_context();
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvora::pki::sign(small_hash(context)));
    }
    state.SetItemsProcessed(state.iterations());
}

void rsa2048_verify(benchmark::State& state) {
    auto const& context = signing_context();
    // A single signature is made outside the loop. Each iteration hashes again and verifies with
    // the exported public key through a separate context from acquire().
    auto const signature = talvora::pki::sign(small_hash(context));
    auto const blob = talvora::pki::export_public_key(context);
    auto const verifier = talvora::pki::acquire();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            talvora::pki::verify(small_hash(verifier), blob.span(), signature.span()));
    }
    state.SetItemsProcessed(state.iterations());
}

// Rebuilds the path instead of calling document(), so exiting does not write the 1 GiB file when
// no hashing benchmark ran. The ignored error_code covers a file that was never made.
struct remove_document {
    ~remove_document() {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("talvora-crypto-bench-" + std::to_string(::getpid())),
                                ignored);
    }
} const cleanup;

} // namespace

// MinTime(3) keeps iterating for at least three seconds, and each iteration reads the full 1 GiB.
BENCHMARK(sha1_plain_loop)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(sha1_through_context)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(rsa2048_sign)->Unit(benchmark::kMicrosecond);
BENCHMARK(rsa2048_verify)->Unit(benchmark::kMicrosecond);
