#include "support/temp_folder.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/error/exceptions.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using testing::read_file;
using testing::temp_folder;

constexpr localisation::catalogue_message error_saving{localisation::uncatalogued, L"Error saving"};

std::span<std::uint8_t const> bytes_of(std::string_view text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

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

// With a unique temporary name or one the caller gives.
TEST(replacement_file, a_new_file_gets_the_usual_permissions) {
    temp_folder const folder;
    for (bool const named : {false, true}) {
        SCOPED_TRACE(named);
        auto const target = folder / (named ? "named" : "unique");
        mode_t const previous = ::umask(027);
        replacement_file replacement{target, error_saving, std::nullopt,
                                     named ? folder / ".named.tmp" : std::filesystem::path{}};
        replacement.commit();
        ::umask(previous);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
    }
}

TEST(replacement_file, a_folder_it_cannot_write_to_fails_with_the_given_message) {
    temp_folder const folder;
    try {
        replacement_file{folder / "no-such-folder" / "file", error_saving};
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error saving");
    }
}

} // namespace
} // namespace talvora::data
