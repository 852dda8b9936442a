// The single forward scan: the facts it finds in small hand-written files.

#include "talvora/pdf/single_pass_scan.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace talvora::pdf {
namespace {

// Hands the text's characters to scan_single_pass as bytes.
pdf_update_basis scanned(std::string_view text) {
    memory_source const source{{reinterpret_cast<std::uint8_t const*>(text.data()), text.size()}};
    return scan_single_pass(source);
}

// A catalog, a page tree with one page, an information dictionary, a table and a trailer. The
// number after startxref is what the scan has to give back as the previous offset.
constexpr std::string_view original =
    "%PDF-1.4\n"
    "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
    "2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
    "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>\nendobj\n"
    "4 0 obj\n<</Producer(a)>>\nendobj\n"
    "xref\n0 5\n0000000000 65535 f \n0000000009 00000 n \n0000000056 00000 n \n"
    "0000000111 00000 n \n0000000181 00000 n \n"
    "trailer\n<</Size 5/Root 1 0 R/Info 4 0 R>>\nstartxref\n220\n%%EOF\n";

TEST(single_pass_scan, reads_the_facts_of_a_classic_file) {
    auto const basis = scanned(original);
    EXPECT_EQ(basis.root_object, (object_id{1, 0}));
    EXPECT_EQ(basis.info_object, (object_id{4, 0}));
    EXPECT_EQ(basis.page_object, (object_id{3, 0}));
    EXPECT_EQ(basis.next_object_number, 5u);
    EXPECT_EQ(basis.next_generation, 0u);
    EXPECT_EQ(basis.previous_xref_offset, 220u);
    // The catalog text starts at the delimiter after the Catalog value.
    EXPECT_EQ(basis.catalog_dictionary, "<</Type/Catalog /Pages 2 0 R");
    // A rebuilt dictionary stops before the closing >>.
    EXPECT_EQ(basis.page_dictionary, "<</Type/Page /Parent 2 0 R/MediaBox[0 0 10 10]");
}

// An appended update with its own catalog, information object and trailer. The facts must come
// from the last trailer and from the object 1 that is defined last.
TEST(single_pass_scan, takes_the_facts_of_the_last_trailer) {
    std::string const updated = std::string{original} +
                                "1 0 obj\n<</Type/Catalog/Pages 2 0 R/Lang(de)>>\nendobj\n"
                                "5 0 obj\n<</Producer(b)>>\nendobj\n"
                                "xref\n0 1\n0000000000 65535 f \n1 1\n0000000400 00000 n \n"
                                "5 1\n0000000450 00000 n \n"
                                "trailer\n<</Size 6/Root 1 0 R/Info 5 0 R/Prev 220>>\n"
                                "startxref\n480\n%%EOF\n";
    auto const basis = scanned(updated);
    EXPECT_EQ(basis.info_object, (object_id{5, 0}));
    EXPECT_EQ(basis.next_object_number, 6u);
    EXPECT_EQ(basis.previous_xref_offset, 480u);
    EXPECT_EQ(basis.catalog_dictionary, "<</Type/Catalog /Pages 2 0 R/Lang(de)");
}

// Entries written before /Type are moved to just after the rebuilt /Type/Catalog, and their
// spacing is kept. So " /Pages 2 0 R " is followed by " /Lang (x) ", which leaves two spaces at
// each join.
TEST(single_pass_scan, carries_the_entries_before_type_into_the_rebuilt_dictionary) {
    auto const basis = scanned("1 0 obj << /Pages 2 0 R /Type /Catalog /Lang (x) >> endobj\n"
                               "trailer << /Root 1 0 R /Size 3 >>\n");
    EXPECT_EQ(basis.catalog_dictionary, "<</Type/Catalog  /Pages 2 0 R  /Lang (x) ");
}

// Kids lists 9 first, but object 8 comes first in the file, so 8 is the one taken. The /Pages node
// is never taken, because its type is not /Page.
TEST(single_pass_scan, takes_the_first_page_in_file_order_and_never_a_pages_node) {
    auto const basis = scanned("7 0 obj<</Type/Pages/Kids[9 0 R 8 0 R]>>endobj\n"
                               "8 0 obj<</Type/Page/Rotate 90>>endobj\n"
                               "9 0 obj<</Type/Page/Rotate 180>>endobj\n");
    EXPECT_EQ(basis.page_object, (object_id{8, 0}));
    EXPECT_EQ(basis.page_dictionary, "<</Type/Page /Rotate 90");
}

// /Length 22 carries the scan past the stream data, so the /Type/Page inside that data is not
// taken, and the page found is object 6.
TEST(single_pass_scan, passes_over_stream_data_holding_endobj_and_dictionaries) {
    auto const basis = scanned("5 0 obj<</Length 22>>stream\n"
                               "endobj <</Type/Page>> \nendstream endobj\n"
                               "6 0 obj<</Type/Page/Rotate 0>>endobj\n");
    EXPECT_EQ(basis.page_object, (object_id{6, 0}));
}

// /Root here sits in a cross-reference stream dictionary, not in a trailer, so the root, the size
// and the catalog stay empty. The startxref number is still read.
TEST(single_pass_scan, finds_no_root_without_a_trailer_keyword) {
    auto const basis = scanned("1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                               "9 0 obj<</Type/XRef/Size 10/Root 1 0 R/W[1 2 1]/Length 0>>"
                               "stream\n\nendstream endobj\nstartxref\n44\n%%EOF");
    EXPECT_EQ(basis.root_object, (object_id{}));
    EXPECT_EQ(basis.next_object_number, 0u);
    EXPECT_EQ(basis.catalog_dictionary, "");
    EXPECT_EQ(basis.previous_xref_offset, 44u);
}

// Every line, including the header and the comment, ends with a lone carriage return.
TEST(single_pass_scan, reads_files_whose_lines_end_with_a_carriage_return_alone) {
    auto const basis = scanned("%PDF-1.4\r%comment\r1 0 obj\r<</Type/Catalog/Pages 2 0 R>>\r"
                               "endobj\rtrailer\r<</Root 1 0 R/Size 2>>\rstartxref\r0\r%%EOF\r");
    EXPECT_EQ(basis.root_object, (object_id{1, 0}));
    EXPECT_EQ(basis.catalog_dictionary, "<</Type/Catalog /Pages 2 0 R");
}

// Integers and names that are no dictionary's values only move the integer runs on; next
// to them, the same tokens as keys, values or parts of a composite still count.
struct run_case {
    // The case's description, printed when it fails and used as no test name.
    char const* what;
    std::string_view text;
    // The line that facts_of must produce for the text.
    std::string facts;
};

std::ostream& operator<<(std::ostream& out, run_case const& c) {
    return out << c.what;
}

// Joins the facts into one line. The catalog comes last, so a file without one ends in "catalog "
// with a trailing space.
std::string facts_of(pdf_update_basis const& basis) {
    return "root " + std::to_string(basis.root_object.number) + " size " +
           std::to_string(basis.next_object_number) + " page " +
           std::to_string(basis.page_object.number) + " xref " +
           std::to_string(basis.previous_xref_offset) + " catalog " + basis.catalog_dictionary;
}

class integer_runs : public ::testing::TestWithParam<run_case> {};

TEST_P(integer_runs, give_the_facts) {
    EXPECT_EQ(facts_of(scanned(GetParam().text)), GetParam().facts);
}

// Each case pairs a text with the line facts_of must give. An integer between trailer and << stops
// the dictionary from being taken as the trailer, which leaves root 0. An integer after a value,
// or integers and names inside an array, leave /Size and /Root readable. With two integers before
// "3 0 obj", the page is still numbered 3; with only one, no page is found.
INSTANTIATE_TEST_SUITE_P(
    table, integer_runs,
    ::testing::Values(
        run_case{"an integer between trailer and its dictionary",
                 "trailer 7 <</Size 3/Root 1 0 R>>\n%%EOF\n",
                 "root 0 size 0 page 0 xref 0 catalog "},
        run_case{"an array of integers and names in the trailer",
                 "trailer\n<</ID[1 2 3 4 /X 5]/Size 3/Root 1 0 R>>\n%%EOF\n",
                 "root 1 size 3 page 0 xref 0 catalog "},
        run_case{"an integer after a value is neither key nor value",
                 "trailer\n<</Size 3 4/Root 1 0 R>>\n%%EOF\n",
                 "root 1 size 3 page 0 xref 0 catalog "},
        run_case{"an array in a captured catalog",
                 "1 0 obj<</Type/Catalog/A[/B 1 2 3 /C]/Pages 2 0 R>>endobj "
                 "trailer<</Size 3/Root 1 0 R>>\n%%EOF\n",
                 "root 1 size 3 page 0 xref 0 catalog <</Type/Catalog /A[/B 1 2 3 /C]/Pages 2 0 R"},
        run_case{"two integers before an object's number and generation",
                 "8 9 3 0 obj<</Type/Page>>endobj\n%%EOF\n",
                 "root 0 size 0 page 3 xref 0 catalog "},
        run_case{"one integer before them pairs the number with it instead",
                 "9 3 0 obj<</Type/Page>>endobj\n%%EOF\n", "root 0 size 0 page 0 xref 0 catalog "},
        run_case{"a length after an array of integers",
                 "5 0 obj<</W[1 2 3]/Length 22>>stream\nendobj <</Type/Page>> \nendstream endobj\n"
                 "6 0 obj<</Type/Page/Rotate 0>>endobj\n%%EOF\n",
                 "root 0 size 0 page 6 xref 0 catalog "},
        run_case{"a name after startxref", "startxref /X 12 13\n%%EOF\n",
                 "root 0 size 0 page 0 xref 0 catalog "},
        run_case{"integers after the offset of startxref", "startxref\n99 5 6\n%%EOF\n",
                 "root 0 size 0 page 0 xref 99 catalog "},
        run_case{"a subsection after entries of a cross-reference table",
                 "xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \n1 1 0000000099 00000 n \n"
                 "trailer\n<</Size 3/Root 1 0 R>>\n%%EOF\n",
                 "root 1 size 3 page 0 xref 0 catalog "}));

} // namespace
} // namespace talvora::pdf
