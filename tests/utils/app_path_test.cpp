/*
 * Checks that program_file_path is the absolute path of this test binary, utils_tests, an existing
 * regular file, and that program_directory is its parent.
 */
#include "talvora/utils/app_path.hpp"

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

TEST(program_file_path, names_this_test_program) {
    auto const path = program_file_path();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "utils_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(program_directory(), path.parent_path());
}

} // namespace
} // namespace talvora::utils
