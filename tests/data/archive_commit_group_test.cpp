#include "data/archive_test_support.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/archive_commit_group.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;
using testing::read_file;
using testing::temp_folder;

void add_entry(archive_commit_group& group, std::filesystem::path const& path,
               std::wstring const& name) {
    archive target{path, true, group};
    target.create_entry(name).write(bytes_of("content of " + std::to_string(name.size())));
    target.commit();
}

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
    EXPECT_EQ(read_file(folder / "old.talvora"), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.talvora"));

    group.commit();
    EXPECT_EQ(group.size(), 0u);
    EXPECT_EQ(names_in(folder / "old.talvora"), (std::vector<std::wstring>{L"earlier", L"added"}));
    EXPECT_EQ(names_in(folder / "new.talvora"), std::vector<std::wstring>{L"first"});
    EXPECT_TRUE(testing::unzip_accepts(folder / "old.talvora"));
    EXPECT_EQ(other_files(folder.path(), {"old.talvora", "new.talvora"}),
              std::vector<std::string>{});
}

TEST(archive_commit_group, an_archive_opened_again_is_put_in_place_first) {
    temp_folder const folder;
    archive_commit_group group;
    add_entry(group, folder / "a.talvora", L"one");
    add_entry(group, folder / "b.talvora", L"other");
    add_entry(group, folder / "a.talvora", L"two");
    EXPECT_EQ(group.size(), 1u);
    group.commit();
    EXPECT_EQ(names_in(folder / "a.talvora"), (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_EQ(names_in(folder / "b.talvora"), std::vector<std::wstring>{L"other"});
}

TEST(archive_commit_group, commits_by_itself_when_full_or_after_its_delay) {
    struct case_ {
        archive_commit_group::limits limits;
        std::vector<std::size_t> held_after_each; // archives waiting after each addition
    };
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
    EXPECT_NE(read_file(folder / "old.talvora"), old_bytes);
    EXPECT_TRUE(std::filesystem::exists(folder / "new.talvora"));
    EXPECT_EQ(other_files(folder.path(), {"old.talvora", "new.talvora"}),
              std::vector<std::string>{});
}

} // namespace
} // namespace talvora::data
