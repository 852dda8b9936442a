// Timestamp replies and requests: decoding a typical granted reply (about 5 KB: an RSA
// signature and a chain of three certificates) from memory and from a stream, and writing a
// SHA-1 request. Rates are replies or requests per second.

#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/octet_buffer.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using talvora::octet_buffer;
namespace asn1 = talvora::asn1;

// Read once and cached in a static, so no iteration pays for file input. An empty or unreadable
// file throws, so a benchmark fails instead of timing the decode of nothing.
octet_buffer const& sample_reply() {
    static octet_buffer const reply = [] {
        std::ifstream in{TALVORA_SAMPLE_REPLY, std::ios::binary};
        std::string const octets{std::istreambuf_iterator<char>{in},
                                 std::istreambuf_iterator<char>{}};
        if (octets.empty()) {
            throw std::runtime_error{"cannot read " TALVORA_SAMPLE_REPLY};
        }
        return octet_buffer{std::string_view{octets}};
    }();
    return reply;
}

void per_second(benchmark::State& state, std::size_t octets) {
    // kIsRate divides the iteration count by the elapsed time, which yields replies or requests
    // per second.
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(octets));
}

void decode_granted_reply(benchmark::State& state) {
    auto const& reply = sample_reply();
    for (auto _ : state) {
        auto resp = asn1::decode_time_stamp_resp(reply);
        benchmark::DoNotOptimize(resp);
    }
    per_second(state, reply.size());
}

void decode_granted_reply_from_stream(benchmark::State& state) {
    auto const& reply = sample_reply();
    std::string const octets{reply.as_chars()};
    for (auto _ : state) {
        // A new stream each iteration makes every decode start at offset 0. The stream's
        // construction is part of the timed work.
        std::istringstream in{octets};
        asn1::stream_source source{in};
        auto resp = asn1::decode_time_stamp_resp(source);
        benchmark::DoNotOptimize(resp);
    }
    per_second(state, reply.size());
}

void build_sha1_request(benchmark::State& state) {
    // The object identifier arcs of SHA-1.
    constexpr std::array<std::uint32_t, 6> sha1{1, 3, 14, 3, 2, 26};
    std::array<std::uint8_t, 20> digest{};
    std::array<std::uint8_t, 8> nonce{0x5C, 1, 2, 3, 4, 5, 6, 7};
    std::size_t size = 0;
    for (auto _ : state) {
        // Changes the digest each iteration; the uint8_t wraps after 256 steps.
        ++digest[0];
        auto request = asn1::build_time_stamp_req(sha1, digest, nonce, true);
        size = request.size();
        benchmark::DoNotOptimize(request);
    }
    // Uses the size of the last request built, which is 0 if no iteration ran.
    per_second(state, size);
}

} // namespace

BENCHMARK(decode_granted_reply);
BENCHMARK(decode_granted_reply_from_stream);
BENCHMARK(build_sha1_request);
