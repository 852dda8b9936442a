// Files near the size limit, made sparse so that they take no disk space: offsets above
// 2 GiB are read, and a file of 4 GiB is refused before a byte is read.

#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pdf/scan.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace talvora::pdf {
namespace {

using testing::pdf_fixture;

// 5 << 29 = 2 684 354 560 octets, so every object after the stream lies beyond 2^31.
constexpr std::uint64_t hole = (std::uint64_t{5} << 29); // 2.5 GiB of stream data

TEST(large_files, offsets_above_two_gibibytes_are_followed) {
    talvora::testing::temp_folder const folder;
    auto const path = folder / "large.pdf";
    pdf_fixture head;
    head.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>")
        .raw("4 0 obj\n<</Length " + std::to_string(hole) + ">>stream\n");
    // The offset where the stream data ends; the tail is written from here.
    std::uint64_t const after_hole = head.size() + hole;
    // The objects after the stream, written with their final offsets.
    std::string tail = "\nendstream\nendobj\n";
    // Taken before the object is appended, so it is the offset of "5 0 obj".
    std::uint64_t const info = after_hole + tail.size();
    tail += "5 0 obj\n<</Producer(large)>>\nendobj\n";
    // In the same way, the offset of "xref".
    std::uint64_t const table = after_hole + tail.size();
    tail += "xref\n0 6\n0000000000 65535 f \n";
    for (std::uint64_t const offset :
         {std::uint64_t{head.offset_of(1)}, std::uint64_t{head.offset_of(2)},
          std::uint64_t{head.offset_of(3)}, std::uint64_t{head.bytes().find("4 0 obj")}, info}) {
        char entry[24];
        // Ten digits with a 64-bit conversion, so offsets above 2^32 would fit too.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        tail += entry;
    }
    tail += "trailer\n<</Size 6/Root 1 0 R/Info 5 0 R>>\nstartxref\n" + std::to_string(table) +
            "\n%%EOF\n";
    {
        std::ofstream out{path, std::ios::binary};
        out << head.bytes();
        // Seeking past the end and then writing leaves the skipped range unwritten; it reads back
        // as zeros.
        out.seekp(static_cast<std::streamoff>(after_hole));
        out << tail;
        // The stream is flushed and closed at the end of this block, before scan opens the file.
        ASSERT_TRUE(out.flush());
    }

    auto const basis = scan(path);
    EXPECT_EQ(basis.info_object, (object_id{5, 0}));
    EXPECT_EQ(basis.page_object, (object_id{3, 0}));
    EXPECT_EQ(basis.previous_xref_offset, table);
    EXPECT_EQ(basis.found_by, fact_source::single_pass_scan);
    auto const qpdf = talvora::testing::run_command("qpdf --show-object=trailer " +
                                                    talvora::testing::shell_quote(path.string()));
    // qpdf must also find /Info 5 0 R in the trailer, past the hole.
    EXPECT_NE(qpdf.output.find("/Info 5 0 R"), std::string::npos) << qpdf.output;
}

TEST(large_files, a_file_of_four_gibibytes_is_refused_by_its_size) {
    talvora::testing::temp_folder const folder;
    auto const path = folder / "huge.pdf";
    std::ofstream{path} << "%PDF-1.4\n";
    // The file is made exactly 2^32 octets long, with only the header written.
    std::filesystem::resize_file(path, std::uint64_t{1} << 32);
    auto const error = talvora::testing::raised_by([&] { scan(path); });
    // The size check fails with this message and the file_too_large code.
    EXPECT_EQ(error.message(), L"Error querying file size");
    EXPECT_EQ(error.code(), error_code::file_too_large);
}

} // namespace
} // namespace talvora::pdf
