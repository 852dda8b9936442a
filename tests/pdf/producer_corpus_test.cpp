// PDF files made by other programs, each a different producer or structure: the facts the
// reader finds are compared with what qpdf says about the same file.

#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pdf/scan.hpp"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pdf {
namespace {

using talvora::testing::run_command;
using talvora::testing::shell_quote;

// One case of the corpus: its name becomes the test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, so it may hold only letters, digits and underscores; found_by is left
// at the single scan unless the case names another source.
struct producer {
    char const* name;
    // A shell command run in the corpus folder that writes out.pdf there. base.pdf (two
    // pages by Ghostscript) and page.txt (a content stream) are there already.
    char const* command;
    // Whether the single scan's facts hold for the file.
    fact_source found_by = fact_source::single_pass_scan;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, producer const& p) {
    return out << p.name;
}

// qpdf's view of a file (tests/pdf/qpdf_facts.py).
struct qpdf_view {
    // The catalog object named by /Root in the trailer qpdf reads; an absent fact leaves it as a
    // default-constructed object_id.
    object_id root;
    object_id info;
    // The trailer's /Size, which the scan must give back as its next free object number.
    std::uint32_t size = 0;
    // The page qpdf reports, compared with the first page the scan finds.
    object_id page;
    std::uint32_t startxref = 0;
    // The kind of the last cross-reference section; only "table" means a table, and any other
    // word, or none at all, is taken as a stream.
    std::string form;
    // One entry per catalog_key line, in the order the script prints them.
    std::vector<std::string> catalog_keys;
    std::vector<std::string> page_keys;
};

// Runs the helper script and reads its output as whitespace-separated words: a fact's name, then
// its values, so "root 1 0" sets root to {1, 0}. A word that is not a known fact is skipped, and
// the next word is read as a fact name. EXPECT rather than ASSERT lets parsing go on after a
// failed run; the fields that are never read keep their defaults, and the comparisons in the test
// then fail.
qpdf_view qpdf_facts(std::filesystem::path const& file) {
    auto const result = run_command("python3 " + shell_quote(TALVORA_QPDF_FACTS) + " " +
                                    shell_quote(file.string()));
    EXPECT_EQ(result.exit_code, 0) << "qpdf could not read " << file;
    qpdf_view view;
    std::istringstream lines{result.output};
    // A value is one word, so a key holding whitespace would be split into two facts.
    for (std::string fact; lines >> fact;) {
        if (fact == "root") {
            lines >> view.root.number >> view.root.generation;
        } else if (fact == "info") {
            lines >> view.info.number >> view.info.generation;
        } else if (fact == "size") {
            lines >> view.size;
        } else if (fact == "page") {
            lines >> view.page.number >> view.page.generation;
        } else if (fact == "startxref") {
            lines >> view.startxref;
        } else if (fact == "form") {
            lines >> view.form;
        } else if (fact == "catalog_key") {
            // Appends an empty entry first, then reads the key straight into it; each occurrence
            // of the fact adds one key.
            view.catalog_keys.emplace_back();
            lines >> view.catalog_keys.back();
        } else if (fact == "page_key") {
            view.page_keys.emplace_back();
            lines >> view.page_keys.back();
        }
    }
    return view;
}

// True when the rebuilt dictionary has an entry `key`: the name followed by a delimiter.
bool has_key(std::string const& dictionary, std::string const& key) {
    // Tries every occurrence, starting one byte past the last match, so an early hit inside a
    // longer name does not hide a real entry later on: in "/PagesX /Pages 2", the first hit is
    // rejected and the second one is accepted.
    for (auto at = dictionary.find(key); at != std::string::npos;
         at = dictionary.find(key, at + 1)) {
        // A key at the very end of the text counts as followed by a space, so it is accepted.
        char const after = at + key.size() < dictionary.size() ? dictionary[at + key.size()] : ' ';
        // What may follow a name: whitespace, or the opening of the next name, dictionary, array
        // or string.
        if (std::string_view{" \t\r\n/<[("}.find(after) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Every producer shares one folder. base.pdf is made once per suite, and each test then writes its
// own out.pdf there, so the tests share state through that folder.
class producer_corpus : public ::testing::TestWithParam<producer> {
protected:
    // Writes a two-page PostScript job and a short content stream, then turns the job into
    // base.pdf; every producer command starts from these files.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<talvora::testing::temp_folder>();
        folder_->write("two.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                 "72 720 moveto (first page) show showpage\n"
                                 "72 720 moveto (second page) show showpage\n");
        folder_->write("page.txt", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n");
        ASSERT_EQ(run_in_folder("ps2pdf two.ps base.pdf"), 0);
    }
    // Drops the shared folder after the last test of the suite.
    static void TearDownTestSuite() { folder_.reset(); }

    // out.pdf is removed before the command runs, so a file left by the previous case cannot pass
    // for this case's output. A failed cd also gives a non-zero exit code, because the steps are
    // joined by &&.
    static int run_in_folder(std::string const& command) {
        return run_command("cd " + shell_quote(folder_->path().string()) + " && rm -f out.pdf && " +
                           command + " 2>&1")
            .exit_code;
    }

    // Static because the suite setup that fills it is static.
    static std::unique_ptr<talvora::testing::temp_folder> folder_;
};

std::unique_ptr<talvora::testing::temp_folder> producer_corpus::folder_;

// qpdf reads out.pdf first, and then the scan reads it. Every fact the scan gives is compared with
// qpdf's view, except the generation, which must be zero.
TEST_P(producer_corpus, gives_the_facts_qpdf_reads) {
    ASSERT_EQ(run_in_folder(GetParam().command), 0) << GetParam().command;
    auto const file = *folder_ / "out.pdf";
    qpdf_view const expected = qpdf_facts(file);

    pdf_update_basis const basis = scan(file);

    EXPECT_EQ(basis.root_object, expected.root);
    EXPECT_EQ(basis.info_object, expected.info);
    // The trailer's /Size is the first unused number, so it is the number the next object takes.
    EXPECT_EQ(basis.next_object_number, expected.size);
    EXPECT_EQ(basis.next_generation, 0u);
    EXPECT_EQ(basis.page_object, expected.page);
    EXPECT_EQ(basis.previous_xref_offset, expected.startxref);
    bool const table = expected.form == "table";
    EXPECT_EQ(basis.last_section_form,
              table ? cross_reference_form::table : cross_reference_form::stream);
    EXPECT_EQ(basis.found_by, GetParam().found_by);
    // The rebuilt dictionaries always begin with their /Type entry and then a space. That is why
    // the loops below skip /Type: it has already been checked by the prefix.
    EXPECT_TRUE(basis.catalog_dictionary.starts_with("<</Type/Catalog "));
    for (auto const& key : expected.catalog_keys) {
        EXPECT_TRUE(key == "/Type" || has_key(basis.catalog_dictionary, key))
            << key << " is missing from " << basis.catalog_dictionary;
    }
    EXPECT_TRUE(basis.page_dictionary.starts_with("<</Type/Page "));
    for (auto const& key : expected.page_keys) {
        EXPECT_TRUE(key == "/Type" || has_key(basis.page_dictionary, key))
            << key << " is missing from " << basis.page_dictionary;
    }
}

// Each case is named after its producer. The commands that write object streams, or a linearized
// file, expect the facts from the cross-reference sections rather than from the single scan.
INSTANTIATE_TEST_SUITE_P(
    producers, producer_corpus,
    ::testing::Values(
        producer{"ghostscript", "cp base.pdf out.pdf"},
        producer{"qpdf_object_streams", "qpdf --object-streams=generate base.pdf out.pdf",
                 fact_source::cross_reference_sections},
        // The last trailer in file order, at the end of a linearized file, has the /Size
        // of its own section only: the single scan would give a number already taken.
        producer{"qpdf_linearized", "qpdf --linearize base.pdf out.pdf",
                 fact_source::cross_reference_sections},
        producer{"qpdf_linearized_object_streams",
                 "qpdf --linearize --object-streams=generate base.pdf out.pdf",
                 fact_source::cross_reference_sections},
        producer{"qpdf_qdf", "qpdf --qdf base.pdf out.pdf"},
        producer{"qpdf_pages_reversed",
                 "qpdf --object-streams=generate base.pdf --pages base.pdf z-1 -- out.pdf",
                 fact_source::cross_reference_sections},
        producer{"mutool_create", "mutool create -o out.pdf page.txt"},
        producer{"mutool_clean_compressed", "mutool clean -gg -z base.pdf out.pdf"},
        producer{"mutool_clean_ascii", "mutool clean -a -d base.pdf out.pdf"},
        producer{"pdftocairo", "pdftocairo -pdf base.pdf out.pdf"}),
    [](auto const& generated) { return std::string{generated.param.name}; });

// Runs in the same fixture as the corpus, so base.pdf already exists in the shared folder. The
// scan must refuse the file with not_supported and name the encryption in its message.
TEST_F(producer_corpus, refuses_an_encrypted_file) {
    ASSERT_EQ(run_in_folder("qpdf --encrypt user owner 256 -- base.pdf out.pdf"), 0);
    auto const error = talvora::testing::raised_by([&] { scan(*folder_ / "out.pdf"); });
    EXPECT_EQ(error.code(), error_code::not_supported);
    EXPECT_NE(error.message().find(L"encrypted"), std::wstring::npos);
}

} // namespace
} // namespace talvora::pdf
