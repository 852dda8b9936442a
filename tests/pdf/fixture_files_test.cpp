// Hand-written files that show one structure or one kind of damage each. The good ones are
// also read by qpdf, whose view must be the reader's.

#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pdf/scan.hpp"

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace talvora::pdf {
namespace {

using talvora::testing::run_command;
using talvora::testing::shell_quote;
using testing::pdf_fixture;

// Wraps the bytes in a memory_source without copying them and reads the update basis from it.
pdf_update_basis read(std::string const& bytes) {
    memory_source const source{{reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()}};
    return read_update_basis(source);
}

// What qpdf says the file's /Root, /Info, /Size and first page are, in qpdf_facts.py's form.
std::string qpdf_view(std::string const& bytes) {
    // qpdf reads from a file, so the bytes are written to a temporary folder first.
    talvora::testing::temp_folder const folder;
    auto const file = folder.write("fixture.pdf", bytes);
    auto const result = run_command("python3 " + shell_quote(TALVORA_QPDF_FACTS) + " " +
                                    shell_quote(file.string()));
    // A failed script is reported here, but the comparison still runs on whatever it printed.
    EXPECT_EQ(result.exit_code, 0);
    std::string lines = result.output;
    std::size_t end = 0;
    // Finds the fourth line feed. The first search starts at 0 and each later one starts just past
    // the previous match. If fewer than four are found, end becomes npos.
    for (int line = 0; line < 4 && end != std::string::npos; ++line) {
        end = lines.find('\n', end == 0 ? 0 : end + 1);
    }
    // Keeps the first four lines with their final line feed. Output with fewer than four line
    // feeds is kept whole, since substr with npos runs to the end.
    return lines.substr(0, end == std::string::npos ? end : end + 1);
}

// Gives the same four lines, "root", "info", "size" and "page" with number and generation, so that
// the two views compare as strings.
std::string our_view(pdf_update_basis const& basis) {
    auto const id = [](object_id o) {
        return std::to_string(o.number) + " " + std::to_string(o.generation);
    };
    return "root " + id(basis.root_object) + "\ninfo " + id(basis.info_object) + "\nsize " +
           std::to_string(basis.next_object_number) + "\npage " + id(basis.page_object) + "\n";
}

constexpr char const* catalog = "<</Type/Catalog/Pages 2 0 R>>";
constexpr char const* pages = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
constexpr char const* page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>";

// Only objects 1 to 4, with no table; each test adds its own table, damage or update.
pdf_fixture classic_file(std::string_view eol = "\n") {
    pdf_fixture file{eol};
    file.object(1, catalog).object(2, pages).object(3, page).object(4, "<</Producer(x)>>");
    return file;
}

// Two sections. The second rewrites the catalog with /Lang and adds a new /Info, and its /Prev
// points back at the first table.
TEST(fixture_files, an_incremental_update_gives_the_facts_of_its_trailer) {
    pdf_fixture file = classic_file();
    file.xref_table({0, 1, 2, 3, 4}, "/Size 5/Root 1 0 R/Info 4 0 R");
    // The first table begins at the only "xref\n" written so far.
    std::size_t const first_table = file.bytes().find("xref\n");
    file.object(1, "<</Type/Catalog/Pages 2 0 R/Lang(de)>>").object(5, "<</Producer(y)>>");
    std::size_t const second_table = file.size();
    file.xref_table({1, 5}, "/Size 6/Root 1 0 R/Info 5 0 R/Prev " + std::to_string(first_table));

    auto const basis = read(file.bytes());
    EXPECT_EQ(our_view(basis), qpdf_view(file.bytes()));
    EXPECT_EQ(basis.found_by, fact_source::single_pass_scan);
    // previous_xref_offset is the offset of the newest section, the second table.
    EXPECT_EQ(basis.previous_xref_offset, second_table);
    // The catalog comes from the updated object 1, in the reader's form: a space before /Pages and
    // no closing ">>".
    EXPECT_EQ(basis.catalog_dictionary, "<</Type/Catalog /Pages 2 0 R/Lang(de)");
}

// Files whose lines end with a carriage return alone or with a carriage return and a line
// feed, with a comment and junk between objects and garbage after the end.
class line_ends : public ::testing::TestWithParam<std::string> {};

TEST_P(line_ends, with_comments_and_junk_read_alike) {
    // The fixture writes every line end with this sequence, including those in the table rows and
    // the trailer.
    std::string const& eol = GetParam();
    pdf_fixture file = classic_file(eol);
    file.raw("%a comment" + eol + "} junk ~" + eol);
    file.xref_table({0, 1, 2, 3, 4}, "/Size 5/Root 1 0 R/Info 4 0 R");
    // The length 23 is given so that the string keeps its NUL and the octet 0x01 that follows it.
    file.raw(std::string("garbage after the end\0\x01", 23));

    auto const basis = read(file.bytes());
    EXPECT_EQ(our_view(basis), qpdf_view(file.bytes()));
    EXPECT_EQ(basis.found_by, fact_source::single_pass_scan);
    EXPECT_EQ(basis.page_dictionary, "<</Type/Page /Parent 2 0 R/MediaBox[0 0 200 200]");
}

INSTANTIATE_TEST_SUITE_P(fixture_files, line_ends, ::testing::Values("\r", "\r\n"),
                         [](auto const& line_end) {
                             // Names the instances "cr" and "crlf" by the length of the line end.
                             return std::string{line_end.param.size() == 1 ? "cr" : "crlf"};
                         });

// A content stream whose /Length is indirect and whose data holds "endstream" and a
// dictionary of /Type /Page: the single scan takes that for the first page.
TEST(fixture_files, an_indirect_length_is_followed_to_the_end_of_the_stream) {
    // The string "(endstream)" and the fake page dictionary lie inside the stream data. They are
    // passed over only if the data is skipped by its /Length, which is held in object 5.
    std::string const data = "(endstream) Tj <</Type/Page/Fake true>>";
    pdf_fixture file;
    file.object(1, catalog)
        .object(2, "<</Type/Pages/Kids[4 0 R]/Count 1>>")
        .object(3, "<</Length 5 0 R>>stream\n" + data + "\nendstream")
        .object(4, "<</Type/Page/Parent 2 0 R/Contents 3 0 R>>")
        .object(5, std::to_string(data.size()));
    file.xref_table({0, 1, 2, 3, 4, 5}, "/Size 6/Root 1 0 R");

    auto const basis = read(file.bytes());
    EXPECT_EQ(our_view(basis), qpdf_view(file.bytes()));
    EXPECT_EQ(basis.found_by, fact_source::cross_reference_sections);
    EXPECT_EQ(basis.page_dictionary, "<</Type/Page /Parent 2 0 R/Contents 3 0 R");
}

// A classic table that lists the page as free, and a cross-reference stream (named by
// /XRefStm) that puts it into an object stream.
TEST(fixture_files, a_hybrid_file_is_read_through_its_cross_reference_stream) {
    // The page (object 3) lies in object stream 4, and the classic table lists it as free.
    pdf_fixture const file = testing::hybrid_file(catalog, pages, page);

    auto const basis = read(file.bytes());
    EXPECT_EQ(our_view(basis), qpdf_view(file.bytes()));
    EXPECT_EQ(basis.found_by, fact_source::cross_reference_sections);
    // The last section is still the classic table, even though the page was found through the
    // stream it names.
    EXPECT_EQ(basis.last_section_form, cross_reference_form::table);
    EXPECT_EQ(basis.page_dictionary, "<</Type/Page /Parent 2 0 R/MediaBox[0 0 200 200]");
}

TEST(fixture_files, an_encrypt_entry_in_the_trailer_is_refused) {
    pdf_fixture file = classic_file();
    file.object(5, "<</Filter/Standard/V 1/R 2/O<00>/U<00>/P -4>>");
    file.xref_table({0, 1, 2, 3, 4, 5}, "/Size 6/Root 1 0 R/Encrypt 5 0 R");
    // Encryption is refused as not_supported rather than invalid_data.
    auto const error = talvora::testing::raised_by([&] { read(file.bytes()); });
    EXPECT_EQ(error.code(), error_code::not_supported);
}

// what names the case in test output; file builds the damaged bytes when the test runs; details
// must occur as a substring of the error's details.
struct damage_case {
    char const* what;
    std::function<std::string()> file;
    std::wstring details;
};

// Lets gtest print a case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, damage_case const& c) {
    return out << c.what;
}

class damaged_files : public ::testing::TestWithParam<damage_case> {};

TEST_P(damaged_files, are_refused_with_what_is_wrong) {
    std::string const bytes = GetParam().file();
    auto const error = talvora::testing::raised_by([&] { read(bytes); });
    EXPECT_EQ(error.code(), error_code::invalid_data);
    // The full details are printed when the expected substring is missing.
    EXPECT_NE(error.details().find(GetParam().details), std::wstring::npos) << error.details();
}

// Takes the fixture by value, so the fixture the caller built is left unchanged. The table lists
// objects 0 to 4.
std::string with_table(pdf_fixture file, std::string_view trailer) {
    file.xref_table({0, 1, 2, 3, 4}, trailer);
    return file.bytes();
}

INSTANTIATE_TEST_SUITE_P(
    table, damaged_files,
    ::testing::Values(
        damage_case{"startxref pointing into an object",
                    [] {
                        pdf_fixture file = classic_file();
                        // The header and "1 0 obj\n" take 17 octets, so offset 20 lies inside
                        // object 1's dictionary.
                        return file.raw("startxref\n20\n%%EOF\n").bytes();
                    },
                    L"not a cross-reference section"},
        damage_case{"no startxref", [] { return classic_file().bytes(); }, L"No startxref"},
        damage_case{"a /Prev chain that loops",
                    [] {
                        pdf_fixture file = classic_file();
                        // The current size is where with_table will write the table, so /Prev
                        // points at the table that holds it.
                        std::string const prev = std::to_string(file.size());
                        return with_table(file, "/Size 5/Root 1 0 R/Prev " + prev);
                    },
                    L"loops"},
        damage_case{"a trailer without /Root", [] { return with_table(classic_file(), "/Size 5"); },
                    L"without a /Root"},
        damage_case{"a /Root at or above /Size",
                    [] { return with_table(classic_file(), "/Size 5/Root 7 0 R"); },
                    L"at or above"},
        damage_case{"a /Root that is no catalog",
                    [] { return with_table(classic_file(), "/Size 5/Root 2 0 R"); },
                    L"not a dictionary of /Type /Catalog"},
        damage_case{"an offset that points to another object",
                    [] {
                        pdf_fixture const file = classic_file();
                        std::string bytes = with_table(file, "/Size 5/Root 1 0 R");
                        char second[16];
                        std::snprintf(second, sizeof second, "%010zu", file.offset_of(2));
                        // The first " 00000 n" is object 1's entry, because object 0's entry ends
                        // in "65535 f". Its ten offset digits are replaced with object 2's offset.
                        bytes.replace(bytes.find(" 00000 n") - 10, 10, second);
                        return bytes;
                    },
                    L"points to another object"},
        damage_case{"a page tree that loops",
                    [] {
                        pdf_fixture file;
                        // Pages 2 and 3 each list the other as their only kid. Object 4 is an
                        // empty dictionary so that the table's entry 4 points at a written object.
                        file.object(1, catalog)
                            .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
                            .object(3, "<</Type/Pages/Kids[2 0 R]/Count 1>>")
                            .object(4, "<<>>");
                        return with_table(file, "/Size 5/Root 1 0 R");
                    },
                    L"refers back"},
        damage_case{"a document without pages",
                    [] {
                        pdf_fixture file;
                        file.object(1, catalog)
                            .object(2, "<</Type/Pages/Kids[]/Count 0>>")
                            .object(3, "<<>>")
                            .object(4, "<<>>");
                        return with_table(file, "/Size 5/Root 1 0 R");
                    },
                    L"no page"},
        damage_case{
            "a stream whose /Length is wrong",
            [] {
                // The cross-reference stream declares /Length 3 but holds four octets, and
                // startxref points straight at it, with no classic table.
                pdf_fixture file;
                file.object(1, catalog)
                    .object(2, pages)
                    .object(3, page)
                    .object(4, "<</Type/XRef/Size 5/W[1 2 1]/Length 3>>stream\nabcd\nendstream");
                file.startxref(file.offset_of(4));
                return file.bytes();
            },
            L"/Length"}));

} // namespace
} // namespace talvora::pdf
