// The item list's rules that need no display: its order, companion files, folders, the
// identity check that stands in for a lock on each listed file, the metadata decision.
#include "apps/sorvane/items/item_info.hpp"
#include "apps/sorvane/items/item_paths.hpp"
#include "apps/sorvane/items/metadata_choice.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/exceptions.hpp"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::sorvane {
namespace {

// A POSIX path keeps the given bytes as they are, which lets a test pass names that are not valid
// UTF-8.
std::filesystem::path utf8_path(char const* text) {
    return std::filesystem::path{text};
}

// Names are compared as UTF-16 code units, case included: 'B' (0x42) comes before 'a' (0x61), and
// a name comes before any longer name it begins. U+1F600 is stored as D83D DE00, below FF01, so it
// sorts before U+FF01 even though its code point is higher.
TEST(item_paths, the_list_is_ordered_by_utf16_code_units_letter_case_counting) {
    // Each row: a path that comes before the next.
    std::vector<std::filesystem::path> const ordered{
        "/d/B.pdf",
        "/d/a.pdf",
        "/d/a.pdf.x",
        "/d/ab.pdf",
        utf8_path("/d/\xC3\xA9.pdf"),         // U+00E9
        utf8_path("/d/\xF0\x9F\x98\x80.pdf"), // U+1F600: the surrogate pair D83D DE00
        utf8_path("/d/\xEF\xBC\x81.pdf"),     // U+FF01, after the surrogates in UTF-16
    };
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(in_list_order(ordered[i], ordered[i + 1])) << ordered[i] << ordered[i + 1];
        EXPECT_FALSE(in_list_order(ordered[i + 1], ordered[i])) << ordered[i] << ordered[i + 1];
    }
    // The order is strict: a path never comes before itself.
    EXPECT_FALSE(in_list_order("/d/a.pdf", "/d/a.pdf"));
    // Names that are not UTF-8 are still told apart.
    EXPECT_NE(in_list_order(utf8_path("/d/\xFF"), utf8_path("/d/\xFE")),
              in_list_order(utf8_path("/d/\xFE"), utf8_path("/d/\xFF")));
}

// Only the listed lowercase evidence extensions stand for their documents, found by removing the
// extension. .tvahsh does not, an uppercase .TALVORA does not, and neither does a plain document.
TEST(item_paths, evidence_files_stand_for_their_documents) {
    struct row {
        char const* given;
        std::optional<std::filesystem::path> document;
    };
    for (auto const& [given, document] : {
             row{"/d/r.pdf.talvora", "/d/r.pdf"}, row{"/d/r.pdf.tvasig", "/d/r.pdf"},
             row{"/d/r.pdf.tvap1s", "/d/r.pdf"}, row{"/d/r.pdf.tvapub", "/d/r.pdf"},
             row{"/d/r.pdf.tvatsp", "/d/r.pdf"}, row{"/d/r.pdf.tvasigtsp", "/d/r.pdf"},
             row{"/d/r.pdf.tvahsh", std::nullopt}, row{"/d/r.pdf.TALVORA", std::nullopt},
             row{"/d/r.pdf", std::nullopt},
             row{"/d/.talvora", std::nullopt}, // a hidden file, not an extension
         }) {
        EXPECT_EQ(companion_document(given), document) << given;
    }
}

// The folder is read one level deep: the subfolder and the symlink to it are both left out. A
// missing folder gives an empty list instead of an error.
TEST(item_paths, a_folder_gives_its_regular_files_not_those_of_its_subfolders) {
    testing::temp_folder folder;
    folder.write("a.pdf", "a");
    folder.write("b.txt", "b");
    std::filesystem::create_directory(folder / "sub");
    folder.write("sub/c.pdf", "c");
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link-to-sub");

    auto files = regular_files_in(folder.path());
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector{folder / "a.pdf", folder / "b.txt"}));
    EXPECT_TRUE(regular_files_in(folder / "missing").empty());
}

class item_info_test : public ::testing::Test {
protected:
    testing::temp_folder folder;
    std::filesystem::path const document = folder.write("report.pdf", "content");
};

// Each change must make unchanged() false and make check_unchanged() throw with the same message,
// code 2 and the path in the details.
TEST_F(item_info_test, a_file_moved_deleted_replaced_or_linked_is_no_longer_the_listed_one) {
    struct row {
        char const* change;
        std::function<void(std::filesystem::path const&)> apply;
    };
    for (auto const& [change, apply] : std::initializer_list<row>{
             {"moved", [](auto const& p) { std::filesystem::rename(p, p.string() + ".moved"); }},
             {"deleted", [](auto const& p) { std::filesystem::remove(p); }},
             {"replaced",
              [](auto const& p) {
                  // The replacement holds the same bytes, so identity is not judged by content.
                  testing::temp_folder other;
                  auto const fresh = other.write("fresh", "content");
                  std::filesystem::copy_file(fresh, p.string() + ".new");
                  std::filesystem::rename(p.string() + ".new", p);
              }},
             {"linked",
              [](auto const& p) { std::filesystem::create_hard_link(p, p.string() + ".link"); }}}) {
        SCOPED_TRACE(change);
        auto const path = folder.write(std::string{change} + ".pdf", "content");
        item_info const item{path};
        EXPECT_TRUE(item.unchanged());
        EXPECT_NO_THROW(item.check_unchanged());
        apply(path);
        EXPECT_FALSE(item.unchanged());
        try {
            item.check_unchanged();
            ADD_FAILURE() << "no error";
        } catch (winapi_error const& error) {
            EXPECT_EQ(error.message(), L"The listed file was moved or deleted");
            EXPECT_EQ(error.code(), 2u);
            EXPECT_NE(error.details().find(path.wstring()), std::wstring::npos);
        }
    }
}

// Rewriting the file in place keeps it the listed one.
TEST_F(item_info_test, writing_to_the_file_keeps_it_the_listed_one) {
    item_info const item{document};
    folder.write("report.pdf", "new content, same file");
    EXPECT_TRUE(item.unchanged());
}

// The constructor itself throws, both for a missing path and for a folder.
TEST_F(item_info_test, a_path_that_names_no_file_cannot_be_listed) {
    for (auto const& path : {folder / "missing.pdf", folder.path()}) {
        try {
            item_info const item{path};
            ADD_FAILURE() << path << " was listed";
        } catch (winapi_error const& error) {
            EXPECT_EQ(error.message(), L"Error locking file");
            EXPECT_NE(error.details().find(path.wstring()), std::wstring::npos);
        }
    }
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator{"/proc/self/fd"},
                      std::filesystem::directory_iterator{}));
}

// 2000 items over one document open no descriptors at all.
TEST_F(item_info_test, items_hold_no_open_files) {
    auto const before = open_descriptors();
    std::vector<std::unique_ptr<item_info>> items;
    for (int i = 0; i < 2000; ++i)
        items.push_back(std::make_unique<item_info>(document));
    EXPECT_EQ(open_descriptors(), before);
}

// never gives false and always gives true, in both cases without calling the question and whatever
// it would answer. ask calls it exactly once and returns its answer.
TEST(metadata_choice, never_and_always_do_not_ask_ask_asks) {
    using registry::metadata_decision;
    struct row {
        metadata_decision decision;
        bool answer;
        bool wanted;
        int questions;
    };
    for (auto const& [decision, answer, wanted, questions] : {
             row{metadata_decision::never, true, false, 0},
             row{metadata_decision::always, false, true, 0},
             row{metadata_decision::ask, true, true, 1},
             row{metadata_decision::ask, false, false, 1},
         }) {
        int asked = 0;
        EXPECT_EQ(wants_metadata(decision,
                                 [&] {
                                     ++asked;
                                     return answer;
                                 }),
                  wanted);
        EXPECT_EQ(asked, questions);
    }
}

} // namespace
} // namespace talvora::sorvane
