#include "data/archive_test_support.hpp"
#include "support/temp_folder.hpp"
#include "talvora/data/archive_entry_reader.hpp"
#include "talvora/error/error_codes.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;
using testing::temp_folder;

struct match_case {
    std::wstring expected;
    std::wstring entry;
    std::optional<std::wstring> owner; // nothing: the entry does not belong
};

TEST(archive_entry_matcher, finds_the_entries_of_a_document_and_their_owners) {
    std::vector<match_case> const cases = {
        {L"a.txt.tvahsh", L"alice.a.txt.tvahsh", L"alice"},
        {L"a.txt.tvahsh", L".a.txt.tvahsh", L""},
        {L"a.txt.tvahsh", L"a.txt.tvahsh", L""},
        // The owner takes everything before the last dot that still leaves the name.
        {L"a.txt.tvahsh", L"john.doe@example.com.a.txt.tvahsh", L"john.doe@example.com"},
        {L"report.pdf.cer", L"a.b.report.pdf.cer", L"a.b"},
        {L"žluťoučký kůň.pdf.tvasig", L"jürgen.žluťoučký kůň.pdf.tvasig", L"jürgen"},
        // Case matters.
        {L"a.txt.tvahsh", L"alice.A.txt.tvahsh", std::nullopt},
        {L"a.txt.tvahsh", L"alice.a.txt.TVAHSH", std::nullopt},
        // Other kinds and other documents.
        {L"a.txt.tvahsh", L"alice.a.txt.tvasig", std::nullopt},
        {L"a.txt.tvahsh", L"alice.b.txt.tvahsh", std::nullopt},
        // The extension must end the name: ".tvasig" does not take ".tvasigtsp".
        {L"a.txt.tvasig", L"alice.a.txt.tvasigtsp", std::nullopt},
        {L"a.txt.tvasigtsp", L"alice.a.txt.tvasigtsp", L"alice"},
        // The dots of the name match any character.
        {L"a.txt.tvahsh", L"alice.aXtxt.tvahsh", L"alice"},
        {L"a.txt.tvahsh", L"alice.a.txtXtvahsh", L"alice"},
        // The search is not anchored at the start: a longer document name ending in the
        // expected one matches, without an owner.
        {L"a.txt.tvahsh", L"alice.data.txt.tvahsh", L""},
        {L"a.txt.tvahsh", L"bob.alice.a.txt.tvahsh", L"bob.alice"},
        // The other characters of the name stand for themselves.
        {L"report (1).pdf.tvahsh", L"alice.report (1).pdf.tvahsh", L"alice"},
        {L"report (1).pdf.tvahsh", L"alice.report 1.pdf.tvahsh", std::nullopt},
        {L"a+b.txt.tvahsh", L"alice.a+b.txt.tvahsh", L"alice"},
        {L"a+b.txt.tvahsh", L"alice.aab.txt.tvahsh", std::nullopt},
        {L"a[1.txt.tvahsh", L"alice.a[1.txt.tvahsh", L"alice"},
        {L"x{2}*?^$|\\.txt.tvahsh", L"alice.x{2}*?^$|\\.txt.tvahsh", L"alice"},
        {L"x{2}.txt.tvahsh", L"alice.xx.txt.tvahsh", std::nullopt},
        {L"^a.txt.tvahsh", L"alice.^a.txt.tvahsh", L"alice"},
        // An owner needs a dot and something before it.
        {L"a.txt.tvahsh", L"..a.txt.tvahsh", L"."},
        {L"a.txt.tvahsh", L"xa.txt.tvahsh", L""},
        {L"a.txt.tvahsh", L"a.txt.tvahs", std::nullopt},
        {L"a.txt.tvahsh", L"", std::nullopt},
    };
    for (auto const& [expected, entry, owner] : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry) + " for " +
                     ::testing::PrintToString(expected));
        EXPECT_EQ(archive_entry_matcher{expected}.owner_of(entry), owner);
    }
}

TEST(archive_entry_reader, walks_the_matching_entries_in_archive_order) {
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    add_entries(path, {{L"alice.a.txt.tvahsh", "first"},
                       {L"alice.a.txt.tvasig", "signature"},
                       {L".a.txt.tvahsh", "second"},
                       {L"alice.cer", "certificate"},
                       {L"alice.a.txt.tvahsh", "third"}});
    archive const source{path, true};
    std::vector<std::pair<std::wstring, std::string>> seen;
    for (archive_entry_reader reader{source, L"a.txt.tvahsh"}; reader; reader.next()) {
        EXPECT_TRUE(reader.entry().name.ends_with(L".a.txt.tvahsh"));
        seen.emplace_back(reader.owner(), text_of(reader.input().read_all()));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, std::string>>{
                        {L"alice", "first"}, {L"", "second"}, {L"alice", "third"}}));
}

TEST(archive_entry_reader, is_exhausted_at_once_when_nothing_matches) {
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    add_entries(path, {{L"alice.a.txt.tvahsh", "1"}});
    archive_entry_reader const reader{archive{path, true}, L"a.txt.tvatsp"};
    EXPECT_TRUE(reader.exhausted());
    EXPECT_FALSE(reader);
}

TEST(archive_entry_reader, fails_for_an_archive_that_does_not_exist) {
    temp_folder const folder;
    auto const error = raised_by([&] {
        archive_entry_reader{archive{folder / "none.talvora", true}, L"x"};
    });
    EXPECT_EQ(error.message(), L"Error opening archive");
    EXPECT_EQ(error.code(), error_code::file_not_found);
}

} // namespace
} // namespace talvora::data
