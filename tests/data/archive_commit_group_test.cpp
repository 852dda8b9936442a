/*
 * Tests for archive_commit_group, which holds archives that have been committed into it and puts
 * them in place only when the group itself commits. Each test adds entries through add_entry: it
 * opens an archive bound to the group and commits it, which hands the archive to the group.
 * group.size() counts the archives still waiting. The tests cover an explicit commit, commit by
 * itself when full or after the delay, commit on destruction, the report of settled archives and
 * failures, an archive reached through a second path, and two batches taking archives in opposite
 * orders. The two tests that could wait for ever run inside testing::run_in_child, and only the
 * outcome it returns is checked.
 */
#include "data/archive_test_support.hpp"
#include "support/bounded_child.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/archive_commit_group.hpp"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;
using testing::read_file;
using testing::temp_folder;

// Opening the archive with the group means its commit() leaves the update waiting in the group
// rather than on disk. The content depends only on the name's length: L"added" gives "content of
// 5".
void add_entry(archive_commit_group& group, std::filesystem::path const& path,
               std::wstring const& name) {
    archive target{path, true, group};
    target.create_entry(name).write(bytes_of("content of " + std::to_string(name.size())));
    target.commit();
}

// The names come back in the archive's own order, so the comparisons below also check that new
// entries follow the old ones.
std::vector<std::wstring> names_in(std::filesystem::path const& path) {
    std::vector<std::wstring> names;
    for (auto const& [name, content] : entries_of(path)) {
        names.push_back(name);
    }
    return names;
}

TEST(archive_commit_group, puts_its_archives_in_place_together) {
    temp_folder const folder;
    add_entries(folder / "old.talvora", {{L"earlier", "0"}});
    auto const old_bytes = read_file(folder / "old.talvora");
    archive_commit_group group;

    add_entry(group, folder / "old.talvora", L"added");
    add_entry(group, folder / "new.talvora", L"first");
    EXPECT_EQ(group.size(), 2u);
    // Until the group commits, the existing archive keeps its old bytes and the new one does not
    // exist yet.
    EXPECT_EQ(read_file(folder / "old.talvora"), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.talvora"));

    group.commit();
    EXPECT_EQ(group.size(), 0u);
    // The entry already in the archive stays first and the group's addition follows it.
    EXPECT_EQ(names_in(folder / "old.talvora"), (std::vector<std::wstring>{L"earlier", L"added"}));
    EXPECT_EQ(names_in(folder / "new.talvora"), std::vector<std::wstring>{L"first"});
    EXPECT_TRUE(testing::unzip_accepts(folder / "old.talvora"));
    // No temporary file of either update may remain once both are in place.
    EXPECT_EQ(other_files(folder.path(), {"old.talvora", "new.talvora"}),
              std::vector<std::string>{});
}

TEST(archive_commit_group, an_archive_opened_again_is_put_in_place_first) {
    temp_folder const folder;
    archive_commit_group group;
    add_entry(group, folder / "a.talvora", L"one");
    add_entry(group, folder / "b.talvora", L"other");
    // a.talvora is still waiting when it is opened again. The group first puts what it holds (a
    // and b) in place and then holds only the new update, so its size is 1, not 3.
    add_entry(group, folder / "a.talvora", L"two");
    EXPECT_EQ(group.size(), 1u);
    group.commit();
    // "one" was already on disk when "two" was written, so both are present, in that order.
    EXPECT_EQ(names_in(folder / "a.talvora"), (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_EQ(names_in(folder / "b.talvora"), std::vector<std::wstring>{L"other"});
}

TEST(archive_commit_group, commits_by_itself_when_full_or_after_its_delay) {
    struct case_ {
        archive_commit_group::limits limits;
        std::vector<std::size_t> held_after_each; // archives waiting after each addition
    };
    // With a limit of 3, the third addition fills the group and all three go in place (0), then
    // the count starts again at 1 and 2. With a delay of zero, every addition goes in place at
    // once.
    std::vector<case_> const cases = {
        {{3, std::chrono::hours{1}}, {1, 2, 0, 1, 2}},
        {{64, std::chrono::milliseconds{0}}, {0, 0, 0, 0, 0}},
    };
    for (auto const& [limits, held_after_each] : cases) {
        temp_folder const folder;
        archive_commit_group group{limits};
        for (std::size_t i = 0; i < held_after_each.size(); ++i) {
            auto const path = folder / (std::to_string(i) + ".talvora");
            add_entry(group, path, L"entry");
            EXPECT_EQ(group.size(), held_after_each[i]);
            // A new archive exists on disk exactly when nothing of it is waiting in the group.
            EXPECT_EQ(std::filesystem::exists(path), held_after_each[i] == 0);
        }
    }
}

TEST(archive_commit_group, what_a_group_holds_when_it_goes_is_put_in_place) {
    temp_folder const folder;
    add_entries(folder / "old.talvora", {{L"earlier", "0"}});
    auto const old_bytes = read_file(folder / "old.talvora");
    {
        archive_commit_group group;
        add_entry(group, folder / "old.talvora", L"added");
        add_entry(group, folder / "new.talvora", L"first");
        EXPECT_EQ(read_file(folder / "old.talvora"), old_bytes);
    }
    // The group's destructor has put both updates in place.
    EXPECT_NE(read_file(folder / "old.talvora"), old_bytes);
    EXPECT_TRUE(std::filesystem::exists(folder / "new.talvora"));
    EXPECT_EQ(other_files(folder.path(), {"old.talvora", "new.talvora"}),
              std::vector<std::string>{});
}

// take_settled empties the group's list: after this call, a second call returns nothing, as the
// checks below rely on. A non-empty failure selects the failed archives.
std::vector<std::filesystem::path> settled_archives(archive_commit_group& group,
                                                    bool failed) {
    std::vector<std::filesystem::path> archives;
    for (auto const& [archive, failure] : group.take_settled()) {
        if (static_cast<bool>(failure) == failed) {
            archives.push_back(archive);
        }
    }
    return archives;
}

// A batch learns which archives are on disk only from the group, once it has put them in
// place, and which could not be put in place.
TEST(archive_commit_group, tells_which_archives_it_put_in_place_and_which_not) {
    temp_folder const folder;
    // The limit of 2 makes the second addition fill the group and commit by itself.
    archive_commit_group group{{2, std::chrono::hours{1}}};
    add_entry(group, folder / "a.talvora", L"one");
    EXPECT_TRUE(group.take_settled().empty());
    add_entry(group, folder / "b.talvora", L"two"); // full: both go in place
    EXPECT_EQ(settled_archives(group, false),
              (std::vector<std::filesystem::path>{folder / "a.talvora", folder / "b.talvora"}));
    EXPECT_TRUE(group.take_settled().empty());

    add_entry(group, folder / "c.talvora", L"three");
    // Something else takes the new archive's name: it cannot be put in place.
    std::filesystem::create_directories(folder / "c.talvora" / "in the way");
    EXPECT_THROW(group.commit(), winapi_error);
    EXPECT_EQ(settled_archives(group, true),
              std::vector<std::filesystem::path>{folder / "c.talvora"});
    // The failure of c leaves a as it was settled earlier.
    EXPECT_EQ(names_in(folder / "a.talvora"), std::vector<std::wstring>{L"one"});
}

// The same archive reached through another path (a link to its folder) is the same one
// the group holds: it is put in place first, not waited for.
TEST(archive_commit_group, knows_an_archive_by_any_of_its_paths) {
    temp_folder const folder;
    // "here" links back to the folder itself, so folder/here/a.talvora is the same file as
    // folder/a.talvora.
    std::filesystem::create_directory_symlink(".", folder / "here");
    auto const outcome = testing::run_in_child([&] {
        archive_commit_group group;
        add_entry(group, folder / "a.talvora", L"one");
        add_entry(group, folder / "here" / "a.talvora", L"two");
        group.commit();
        // The child returns 0 only when both entries reached the one archive.
        return names_in(folder / "a.talvora") == std::vector<std::wstring>{L"one", L"two"} ? 0
                                                                                         : 1;
    });
    EXPECT_EQ(outcome, 0) << "nothing: it waited for itself";
}

// Two batches that hold archives the other wants next never wait for each other: each puts
// what it holds in place before it waits.
TEST(archive_commit_group, batches_taking_archives_in_opposite_orders_do_not_wait_for_ever) {
    temp_folder const folder;
    add_entries(folder / "a.talvora", {{L"earlier", "0"}});
    add_entries(folder / "b.talvora", {{L"earlier", "0"}});
    auto const outcome = testing::run_in_child([&] {
        // The barrier makes each batch hold its first archive before either one opens its second,
        // which forces the crossed order.
        std::barrier both_hold{2};
        auto const batch = [&](char const* first, char const* second) {
            // A limit of 64 and a delay of an hour keep either group from committing by itself, so
            // only putting held archives in place before waiting lets the two batches go on.
            archive_commit_group group{{64, std::chrono::hours{1}}};
            add_entry(group, folder / first, L"first");
            both_hold.arrive_and_wait();
            add_entry(group, folder / second, L"second");
            group.commit();
        };
        std::thread one{batch, "a.talvora", "b.talvora"};
        std::thread other{batch, "b.talvora", "a.talvora"};
        one.join();
        other.join();
        // Each archive should end with 3 entries: "earlier" plus one entry from each batch.
        return names_in(folder / "a.talvora").size() == 3 &&
                       names_in(folder / "b.talvora").size() == 3
                   ? 0
                   : 1;
    });
    EXPECT_EQ(outcome, 0) << "nothing: the batches waited for each other";
}

} // namespace
} // namespace talvora::data
