#include "talvora/utils/plugin_search_directories.hpp"

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

using paths = std::vector<std::filesystem::path>;

TEST(plugin_search_directories, the_program_folder_first_then_talvora_dir_once) {
    struct case_row {
        char const* program;
        char const* talvora_dir;
        paths expected;
    };
    case_row const rows[] = {
        {"/opt/talvora", "", {"/opt/talvora"}},
        {"/opt/talvora", "/srv/extra", {"/opt/talvora", "/srv/extra"}},
        {"/opt/talvora", "/opt/talvora", {"/opt/talvora"}},
        {"/opt/talvora", "/opt/talvora/", {"/opt/talvora"}},
        {"/opt/talvora", "/opt/talvora/.", {"/opt/talvora"}},
        {"", "/srv/extra", {"/srv/extra"}},
        {"", "", {""}},
    };
    for (auto const& row : rows) {
        EXPECT_EQ(search_directories_for(row.program, row.talvora_dir), row.expected)
            << row.program << " | " << row.talvora_dir;
    }
}

} // namespace
} // namespace talvora::utils
