#include "talvora/detail/openssl_memory.hpp"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include <openssl/crypto.h>

namespace talvora::detail {
namespace {

void* allocate(std::size_t size, char const*, int) {
    return std::malloc(size);
}

void release(void* block, char const*, int) {
    if (block != nullptr) {
        ::explicit_bzero(block, ::malloc_usable_size(block));
        std::free(block);
    }
}

// Never lets the C library move a block: the old place would keep its bytes.
void* reallocate(void* block, std::size_t size, char const* file, int line) {
    if (block == nullptr) {
        return allocate(size, file, line);
    }
    if (size == 0) {
        release(block, file, line);
        return nullptr;
    }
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

bool const installed = CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;

} // namespace

bool openssl_memory_is_wiped() noexcept {
    return installed;
}

} // namespace talvora::detail
