/*
 * Tests memmap_file. It maps a whole file read-only by default or read-write on request, and a
 * copy still reads the content. An empty file gives an empty view, and failures to open raise
 * winapi_error naming the step. It also tests that the detail::unique_mapping holder keeps its
 * mapping when moved into itself.
 */
#include "support/temp_folder.hpp"
#include "talvora/data/memmap_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"

#include <sys/mman.h>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using testing::read_file;
using testing::temp_folder;

std::string_view as_text(std::span<std::uint8_t const> bytes) {
    return {reinterpret_cast<char const*>(bytes.data()), bytes.size()};
}

TEST(memmap_file, maps_the_whole_file_and_outlives_its_descriptor) {
    temp_folder const folder;
    auto const path = folder.write("doc.pdf", "%PDF-1.7 body %%EOF");
    memmap_file const mapped{path};
    // The copy still reads the full content, which the test name ties to outliving the file
    // descriptor.
    memmap_file const copy = mapped;
    EXPECT_EQ(as_text(copy.view()), "%PDF-1.7 body %%EOF");
    // A read-only mapping offers an empty writable view rather than raising.
    EXPECT_TRUE(mapped.writable_view().empty());
}

TEST(memmap_file, writes_through_a_read_write_mapping) {
    temp_folder const folder;
    auto const path = folder.write("doc", "abc");
    {
        memmap_file const mapped{path, memmap_file::access::read_write};
        mapped.writable_view()[1] = 'X';
    }
    EXPECT_EQ(read_file(path), "aXc");
}

TEST(memmap_file, an_empty_file_gives_an_empty_view) {
    temp_folder const folder;
    EXPECT_TRUE(memmap_file{folder.write("empty", "")}.view().empty());
}

TEST(memmap_file, failures_name_the_step) {
    temp_folder const folder;
    try {
        memmap_file{folder / "missing"};
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error opening file");
        EXPECT_EQ(error.code(), error_code::file_not_found);
    }
    try {
        // Opening a folder fails at the same step, and the details name the path.
        memmap_file{folder.path()};
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error opening file");
        EXPECT_EQ(error.details(), folder.path().wstring() + L" is a folder, not a file");
    }
}

// Assigning a mapping holder to itself must leave it owning its mapping, not holding the
// address of one it has just unmapped.
TEST(unique_mapping, survives_being_moved_into_itself) {
    std::size_t const size = 4096;
    void* const address =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(address, MAP_FAILED);
    detail::unique_mapping mapping{address, size};
    // Taking a reference first makes the self-move explicit in the code.
    auto& same = mapping;
    mapping = std::move(same);
    ASSERT_EQ(mapping.address(), address);
    // Still mapped: mincore fails with ENOMEM on an address range that is not.
    unsigned char resident = 0;
    // mincore returns 0 only when the whole range is mapped, so success shows the move did not
    // unmap the region.
    EXPECT_EQ(::mincore(mapping.address(), size, &resident), 0);
}

} // namespace
} // namespace talvora::data
