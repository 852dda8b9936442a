/*
 * Checks octet_buffer's sharing rules: copies share their bytes, and a change through one copy
 * gives that copy its own bytes while every other copy keeps what it had. Global operator new is
 * replaced so that allocations_of can count the allocations the current thread makes while it runs
 * an action; this shows that copying and empty buffers allocate nothing. One table of mutations is
 * applied to copies, to assigned buffers and to sole owners; further tests cover appending a
 * buffer to itself, moved-from buffers, and copies changed by several threads at once.
 */
#include "talvora/octet_buffer.hpp"

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Allocations made by the current thread while a test counts them.
namespace {
// thread_local, so allocations made by other threads are never counted; null means nothing is
// being counted.
thread_local std::size_t* allocation_counter = nullptr;
}

void* operator new(std::size_t size) {
    if (allocation_counter != nullptr) {
        ++*allocation_counter;
    }
    // malloc(0) may return null, so a zero-size request asks for one byte; a null result then
    // always means failure and leads to bad_alloc.
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc{};
}
// The memory came from malloc, so both the plain and the sized delete hand it back with free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace talvora {
namespace {

std::size_t allocations_of(std::function<void()> const& action) {
    std::size_t count = 0;
    // The counter points at a local only while the action runs and is reset straight after.
    allocation_counter = &count;
    action();
    allocation_counter = nullptr;
    return count;
}

struct mutation {
    std::string_view name;
    std::function<void(octet_buffer&)> apply;
    octet_buffer expected; // what {1, 2, 3} becomes
};

std::vector<mutation> const& mutations() {
    static std::vector<mutation> const rows{
        {"resize larger", [](octet_buffer& b) { b.resize(5); }, {1, 2, 3, 0, 0}},
        {"resize smaller", [](octet_buffer& b) { b.resize(1); }, {1}},
        {"resize to nothing", [](octet_buffer& b) { b.resize(0); }, {}},
        {"push_back", [](octet_buffer& b) { b.push_back(4); }, {1, 2, 3, 4}},
        {"append",
         [](octet_buffer& b) {
             b.append(octet_buffer{7, 8}.span());
         },
         {1, 2, 3, 7, 8}},
        {"append its own bytes read through const",
         [](octet_buffer& b) { b.append(std::as_const(b).span()); },
         {1, 2, 3, 1, 2, 3}},
        {"append its own bytes through a writable span",
         [](octet_buffer& b) { b.append(b.span().subspan(1)); },
         {1, 2, 3, 2, 3}},
        {"operator[] write", [](octet_buffer& b) { b[0] = 9; }, {9, 2, 3}},
        {"data() write", [](octet_buffer& b) { b.data()[1] = 9; }, {1, 9, 3}},
        {"span() write", [](octet_buffer& b) { b.span()[2] = 9; }, {1, 2, 9}},
        {"iterator write", [](octet_buffer& b) { std::ranges::reverse(b); }, {3, 2, 1}},
        {"clear", [](octet_buffer& b) { b.clear(); }, {}},
        {"reserve, then push_back",
         [](octet_buffer& b) {
             b.reserve(100);
             b.push_back(4);
         },
         {1, 2, 3, 4}},
    };
    return rows;
}

TEST(octet_buffer, a_change_through_one_copy_is_never_seen_through_another) {
    for (auto const& [name, apply, expected] : mutations()) {
        SCOPED_TRACE(name);
        octet_buffer const untouched{1, 2, 3};

        octet_buffer original = untouched;
        // Changing the copy must leave the original as it was.
        octet_buffer copy = original;
        apply(copy);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(original, untouched);

        octet_buffer assigned;
        // The reverse direction: changing the source of an assignment must leave the assigned
        // buffer as it was.
        assigned = original;
        apply(original);
        EXPECT_EQ(original, expected);
        EXPECT_EQ(assigned, untouched);
    }
}

TEST(octet_buffer, a_buffer_of_its_own_changes_in_place) {
    for (auto const& [name, apply, expected] : mutations()) {
        SCOPED_TRACE(name);
        octet_buffer buffer{1, 2, 3};
        apply(buffer);
        EXPECT_EQ(buffer, expected);
    }
    octet_buffer alone{1, 2, 3};
    // The pointer is taken through const, and writing through operator[] on a buffer that shares
    // with nothing must leave the bytes where they are.
    auto const* const bytes = std::as_const(alone).data();
    alone[0] = 9;
    EXPECT_EQ(alone.data(), bytes);
}

TEST(octet_buffer, appending_its_own_bytes_doubles_them) {
    octet_buffer buffer{1, 2, 3};
    // Each round doubles the size: 3, 6, 12, 24, 48. Byte 45 starts the last copy of {1, 2, 3}, so
    // it holds 1, and byte 47 holds 3.
    for (int i = 0; i < 4; ++i) { // enough rounds to force reallocation mid-append
        buffer.append(buffer.span());
    }
    ASSERT_EQ(buffer.size(), 48u);
    EXPECT_EQ(buffer[45], 1);
    EXPECT_EQ(buffer[47], 3);
}

TEST(octet_buffer, copies_and_reads_share_the_bytes) {
    octet_buffer const original{std::string_view{"shared bytes"}};
    octet_buffer copy;
    // Assigning from a const buffer allocates nothing, so the bytes are shared, not copied.
    EXPECT_EQ(allocations_of([&] { copy = original; }), 0u);
    // Reading through as_const avoids the non-const data(), which could give the copy its own
    // bytes.
    EXPECT_EQ(std::as_const(copy).data(), original.data());
    // Reading a temporary copy reads the shared bytes too.
    EXPECT_EQ(octet_buffer{copy}.span().data(), original.data());
}

TEST(octet_buffer, empty_buffers_allocate_nothing) {
    struct row {
        std::string_view name;
        std::function<void()> action;
    };
    std::vector<row> const rows{
        {"default construction", [] { octet_buffer const b; }},
        {"from no bytes", [] { octet_buffer const b{std::span<std::uint8_t const>{}}; }},
        {"from empty text", [] { octet_buffer const b{std::string_view{}}; }},
        {"from an empty list", [] { octet_buffer const b(std::initializer_list<std::uint8_t>{}); }},
        {"of size zero", [] { auto const b = octet_buffer::of_size(0); }},
        {"copied and moved",
         [] {
             octet_buffer a;
             octet_buffer b = a;
             octet_buffer c = std::move(b);
             a = c;
         }},
        {"written to while empty",
         [] {
             octet_buffer b;
             std::ranges::reverse(b);
             // An empty buffer has a null data() even after the non-const iterators were used on
             // it.
             EXPECT_EQ(b.data(), nullptr);
             EXPECT_TRUE(b.span().empty());
             b.resize(0);
             b.reserve(0);
             b.clear();
         }},
    };
    for (auto const& [name, action] : rows) {
        EXPECT_EQ(allocations_of(action), 0u) << name;
    }
    octet_buffer const shared{1, 2, 3};
    octet_buffer copy = shared;
    // Clearing a copy that shares its bytes leaves it empty without allocating.
    EXPECT_EQ(allocations_of([&] { copy.clear(); }), 0u) << "clearing a shared buffer";
    EXPECT_TRUE(copy.empty());
    octet_buffer moved_from{1, 2, 3};
    octet_buffer const taker = std::move(moved_from);
    // A buffer that has been moved from is left empty.
    EXPECT_TRUE(moved_from.empty());
}

// Threads change their own copies of one buffer at once; the bytes they started from stay
// as they were, and every copy ends with what its own thread wrote.
TEST(octet_buffer, threads_changing_their_copies_never_change_each_others) {
    constexpr int thread_count = 4;
    constexpr int rounds = 2000;
    // 64 zero bytes; kept_zero and the final check both rely on of_size filling with zeros.
    octet_buffer const original = octet_buffer::of_size(64);
    // The barrier releases all threads together, so their copying and writing overlap on the same
    // shared bytes.
    std::barrier start{thread_count};
    std::vector<int> wrong(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            auto const mark = static_cast<std::uint8_t>(t + 1);
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                octet_buffer mine = original;
                // `mine` and `kept` both share the original's bytes, so filling `mine` must
                // separate it from both of them.
                octet_buffer kept = mine;
                std::ranges::fill(mine, mark);
                // push_back grows `mine` to 65 bytes, so the check covers a growth after the
                // separation as well.
                mine.push_back(mark);
                bool const as_written =
                    std::ranges::all_of(std::as_const(mine), [mark](auto b) { return b == mark; });
                bool const kept_zero =
                    std::ranges::all_of(std::as_const(kept), [](auto b) { return b == 0; });
                // Each thread writes only its own slot of `wrong`, so the threads need no lock
                // between them.
                wrong[static_cast<std::size_t>(t)] += (as_written && kept_zero) ? 0 : 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(thread_count, 0));
    // After all the threads, the shared original still holds its 64 zeros.
    EXPECT_EQ(original, octet_buffer::of_size(64));
}

} // namespace
} // namespace talvora
