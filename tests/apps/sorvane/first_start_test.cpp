// What the start that opens the window does with its command line: the recovery file, the
// merge target and the queued commands.
#include "command_ids.hpp"
#include "first_start.hpp"
#include "support/temp_folder.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvora::sorvane {
namespace {

using ::testing::ElementsAre;

// Each test starts with one existing listed file and a recovery file that names it and also a path
// that was never created. Both lines end in CRLF, and binary mode keeps those bytes as written.
class first_start_test : public ::testing::Test {
protected:
    first_start_test() {
        std::ofstream{listed_} << "x";
        std::ofstream{recovery_, std::ios::binary} << listed_.string() << "\r\n"
                                                   << (folder_ / "gone.txt").string() << "\r\n";
    }

    // Marks the line as parsed, because the tests' designated initialisers leave result at its
    // default. The question callback counts its calls and gives the fixed answer.
    first_start plan(command_line line, bool answer) {
        line.result = command_line::outcome::parsed;
        return plan_first_start(line, recovery_, [&] {
            ++questions_;
            return answer;
        });
    }

    testing::temp_folder folder_;
    std::filesystem::path listed_ = folder_ / "listed.txt";
    std::filesystem::path recovery_ = folder_ / "sorvane.tvarcvr";
    int questions_ = 0;
};

TEST_F(first_start_test, a_recovery_the_user_accepts_lists_the_files_that_still_exist) {
    // Accepted: the command-line files come first, then the recovered files that still exist, so
    // gone.txt is dropped. The recovery file is then removed.
    auto const started = plan({.files = {"/d/a.txt"}}, true);
    EXPECT_THAT(started.files, ElementsAre("/d/a.txt", listed_));
    EXPECT_EQ(questions_, 1);
    EXPECT_FALSE(std::filesystem::exists(recovery_));
}

TEST_F(first_start_test, a_recovery_the_user_declines_deletes_the_file) {
    auto const started = plan({.files = {"/d/a.txt"}}, false);
    EXPECT_THAT(started.files, ElementsAre("/d/a.txt"));
    EXPECT_EQ(questions_, 1);
    EXPECT_FALSE(std::filesystem::exists(recovery_));
}

TEST_F(first_start_test, recover_loads_the_file_without_asking) {
    // recover loads the recovery file without a question, even though the answer here would have
    // been no.
    auto const started = plan({.recover = true}, false);
    EXPECT_THAT(started.files, ElementsAre(listed_));
    EXPECT_EQ(questions_, 0);
    EXPECT_FALSE(std::filesystem::exists(recovery_));
}

TEST_F(first_start_test, without_a_recovery_file_nothing_is_asked) {
    std::filesystem::remove(recovery_);
    auto const started = plan({.files = {"/d/a.txt"}}, true);
    EXPECT_THAT(started.files, ElementsAre("/d/a.txt"));
    EXPECT_EQ(questions_, 0);
}

// With a merge target, neither recover nor the recovery file is used: nothing is asked and the
// file stays on disk.
TEST_F(first_start_test, a_merge_target_takes_the_files_and_leaves_the_recovery_file) {
    auto const started =
        plan({.recover = true, .merge_to = "/d/t.txt", .files = {"/d/x", "/d/y"}}, true);
    EXPECT_EQ(started.merge_target, std::filesystem::path{"/d/t.txt"});
    EXPECT_THAT(started.files, ElementsAre("/d/x", "/d/y"));
    EXPECT_EQ(questions_, 0);
    EXPECT_TRUE(std::filesystem::exists(recovery_));
}

// The expected commands follow a fixed order, not the flags' order in command_line, where
// signstamp comes before timestamp: timestamp runs before sign_and_timestamp.
TEST_F(first_start_test, actions_run_as_hash_sign_timestamp_sign_and_timestamp_verify) {
    std::filesystem::remove(recovery_);
    auto const started = plan(
        {.hash = true, .sign = true, .signstamp = true, .timestamp = true, .verify = true}, true);
    EXPECT_THAT(started.commands,
                ElementsAre(command_id::hash, command_id::sign, command_id::timestamp,
                            command_id::sign_and_timestamp, command_id::verify));
    // A single switch queues only its own command. commands compares equal to a vector<int> of
    // ids.
    EXPECT_TRUE(plan({.verify = true}, true).commands == std::vector<int>{command_id::verify});
}

} // namespace
} // namespace talvora::sorvane
