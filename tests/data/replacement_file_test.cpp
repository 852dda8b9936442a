/*
 * Tests replacement_file. New content is written aside and replaces the target only at commit, and
 * an abandoned replacement leaves the folder as it was. The target's permissions are kept, and a
 * new file gets the umask's mode. Errors carry the catalogue message the caller passes in. With
 * target_presence::absent the new file appears only at commit and never replaces a file that took
 * its name in the meantime.
 */
#include "support/temp_folder.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/error/exceptions.hpp"

#include <memory>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using testing::read_file;
using testing::temp_folder;

// An uncatalogued message that every replacement raises its errors with, so tests can compare it.
constexpr localisation::catalogue_message error_saving{localisation::uncatalogued, L"Error saving"};

std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// Counts the folder's entries, to show that no temporary file is left behind.
std::size_t entries_in(std::filesystem::path const& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator{folder},
                                                  std::filesystem::directory_iterator{}));
}

TEST(replacement_file, the_target_keeps_its_content_until_commit) {
    temp_folder const folder;
    auto const target = folder.write("archive.talvora", "old");
    {
        replacement_file replacement{target, error_saving};
        replacement.write(bytes_of("new content"));
        EXPECT_EQ(read_file(target), "old");
        replacement.commit();
    }
    EXPECT_EQ(read_file(target), "new content");
    // A single entry means the temporary file is gone after commit.
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(replacement_file, an_abandoned_replacement_leaves_no_trace) {
    temp_folder const folder;
    auto const target = folder.write("archive.talvora", "old");
    {
        replacement_file replacement{target, error_saving};
        replacement.write(bytes_of("half"));
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries_in(folder.path()), 1u);
}

// Owner read and write only, 0600, must carry over to the committed file.
TEST(replacement_file, keeps_the_permissions_of_the_file_it_replaces) {
    temp_folder const folder;
    auto const target = folder.write("private", "old");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    replacement_file replacement{target, error_saving};
    replacement.commit();
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// With a unique temporary name, one the caller gives, and for a target the caller's lock
// keeps absent (written without a name).
TEST(replacement_file, a_new_file_gets_the_usual_permissions) {
    temp_folder const folder;
    for (std::string const kind : {"unique", "named", "absent"}) {
        SCOPED_TRACE(kind);
        auto const target = folder / kind;
        // With umask 027 a new file created with mode 0666 ends up 0640, which every kind must
        // show.
        mode_t const previous = ::umask(027);
        replacement_file replacement{
            target, error_saving, std::nullopt,
            kind == "unique" ? std::filesystem::path{} : folder / ("." + kind + ".tmp"),
            kind == "absent" ? target_presence::absent : target_presence::unknown};
        replacement.commit();
        ::umask(previous);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
    }
}

// A new file kept absent by the caller's lock shows in its folder only once committed, leaves
// nothing when abandoned, and never replaces a file that took its name meanwhile.
TEST(replacement_file, a_new_file_appears_only_at_its_commit_and_takes_no_name_in_use) {
    temp_folder const folder;
    // Builds a replacement for a new file with a named temporary file and the target marked
    // absent.
    auto const make = [&](std::string const& name) {
        return std::make_unique<replacement_file>(folder / name, error_saving, std::nullopt,
                                                  folder / ("." + name + ".tmp"),
                                                  target_presence::absent);
    };
    {
        auto const abandoned = make("abandoned");
        abandoned->write(bytes_of("half"));
    }
    // Nothing remains of the abandoned write, not even its temporary name.
    EXPECT_EQ(entries_in(folder.path()), 0u);

    auto const kept = make("kept");
    kept->write(bytes_of("content"));
    // Even after writing, the folder shows no entry until commit.
    EXPECT_EQ(entries_in(folder.path()), 0u);
    kept->commit();
    EXPECT_EQ(read_file(folder / "kept"), "content");
    EXPECT_EQ(entries_in(folder.path()), 1u);

    auto const late = make("taken");
    late->write(bytes_of("ours"));
    // Another file takes the target's name between write and commit.
    folder.write("taken", "theirs");
    try {
        late->commit();
        ADD_FAILURE() << "a file that took the name was replaced";
    } catch (winapi_error const& failure) {
        EXPECT_EQ(failure.message(), L"Error saving");
    }
    // The other file's content survives the refused commit.
    EXPECT_EQ(read_file(folder / "taken"), "theirs");
}

TEST(replacement_file, a_folder_it_cannot_write_to_fails_with_the_given_message) {
    temp_folder const folder;
    try {
        // The missing folder makes construction itself fail, with the caller's message.
        replacement_file{folder / "no-such-folder" / "file", error_saving};
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error saving");
    }
}

} // namespace
} // namespace talvora::data
