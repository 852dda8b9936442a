/*
 * Replaces OpenSSL's allocation functions with thin wrappers around the C library allocator. Once
 * start_wiping_openssl_memory sets the shared flag, each freed block is zeroed over its usable
 * size before release. Growth then copies into a new block instead of letting realloc move the
 * data.
 */
#include "talvora/detail/openssl_memory.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include <openssl/crypto.h>

namespace talvora::detail {
namespace {

std::atomic<bool> wiping{false};

void* allocate(std::size_t size, char const*, int) {
    return std::malloc(size);
}

void release(void* block, char const*, int) {
    if (block != nullptr && wiping.load(std::memory_order_relaxed)) {
        ::explicit_bzero(block, ::malloc_usable_size(block));
    }
    std::free(block);
}

// While wiping, never lets the C library move a block: the old place would keep its bytes.
void* reallocate(void* block, std::size_t size, char const* file, int line) {
    if (!wiping.load(std::memory_order_relaxed)) {
        return std::realloc(block, size);
    }
    if (block == nullptr) {
        return allocate(size, file, line);
    }
    if (size == 0) {
        release(block, file, line);
        return nullptr;
    }
    // A request that fits the usable size keeps the block in place, so no copy is left behind; for
    // example, a block with 24 usable bytes asked for 20 is returned as it is.
    std::size_t const available = ::malloc_usable_size(block);
    if (size <= available) {
        return block;
    }
    void* const moved = std::malloc(size);
    if (moved != nullptr) {
        std::memcpy(moved, block, available);
        release(block, file, line);
    }
    return moved;
}

// Runs during static initialisation of this unit, before the program's own code;
// start_wiping_openssl_memory reports this result.
bool const installed = CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;

} // namespace

bool start_wiping_openssl_memory() noexcept {
    wiping.store(true, std::memory_order_relaxed);
    return installed;
}

} // namespace talvora::detail
