// The start-up machinery of the windowed programs, without a display: the start-up lock,
// the runtime folder's checks, the hand-over between two processes, the recovery file and
// the fatal-signal handler that writes it.
#include "instance_peer.hpp"
#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/instance/recovery_file.hpp"
#include "talvora/gui/instance/runtime_folder.hpp"
#include "talvora/gui/instance/startup_lock.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using testing::command_result;
using ::testing::ElementsAre;
using testing::run_command;
using testing::shell_quote;

// The peer program's path, given at build time.
std::string const peer = INSTANCE_PEER;

// A runtime folder and a state folder of the test's own.
class instance_test : public ::testing::Test {
protected:
    // The runtime folder is made owner-only, the only mode the code under test accepts; the guards
    // below point the code under test at these folders.
    instance_test() {
        std::filesystem::create_directory(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    }

    testing::temp_folder folder_;
    // runtime_ is built from folder_, and the guards from both, so these members must stay
    // declared in this order.
    std::filesystem::path runtime_ = folder_ / "runtime";
    testing::env_guard runtime_variable_{"XDG_RUNTIME_DIR", runtime_.string()};
    testing::env_guard state_variable_{"XDG_STATE_HOME", (folder_ / "state").string()};
};

// flock runs as a separate process. While the lock is held, its non-blocking attempt exits
// non-zero; after release, the same command succeeds.
TEST_F(instance_test, the_startup_lock_is_held_until_released) {
    startup_lock lock{"Talvora_Startup"};
    EXPECT_EQ(lock.file(), runtime_ / "Talvora_Startup.lock");
    auto const try_lock = "flock --nonblock " + shell_quote(lock.file().string()) + " true";
    EXPECT_NE(run_command(try_lock).exit_code, 0) << "another process took the held lock";
    lock.release();
    EXPECT_EQ(run_command(try_lock).exit_code, 0);
}

TEST_F(instance_test, a_runtime_folder_others_may_enter_is_refused) {
    struct case_row {
        std::filesystem::perms mode;
        bool accepted;
    };
    using std::filesystem::perms;
    // Only the owner-only mode is accepted. Group read and execute, or others' execute alone, make
    // creating a lock throw.
    for (auto const& row :
         {case_row{perms::owner_all, true},
          case_row{perms::owner_all | perms::group_read | perms::group_exec, false},
          case_row{perms::owner_all | perms::others_exec, false}}) {
        std::filesystem::permissions(runtime_, row.mode);
        if (row.accepted) {
            EXPECT_EQ(runtime_folder(), runtime_);
        } else {
            try {
                startup_lock lock{"Talvora_Startup"};
                ADD_FAILURE() << "a lock was made in a folder of mode " << std::oct
                              << static_cast<unsigned>(row.mode);
            } catch (winapi_error const& error) {
                EXPECT_EQ(error.message(), L"Error creating mutex");
                EXPECT_EQ(error.code(), 5u);
            }
        }
    }
}

TEST_F(instance_test, without_a_runtime_folder_a_private_one_in_tmp_serves) {
    // Unsets the variable on top of the fixture's guard, so the fallback under /tmp, named by the
    // effective user id, is used.
    testing::env_guard const unset{"XDG_RUNTIME_DIR", std::nullopt};
    auto const folder = runtime_folder();
    EXPECT_EQ(folder, "/tmp/talvora-" + std::to_string(::geteuid()));
    struct stat status {};
    // lstat reports a symbolic link at that path as a link rather than as what it points to, and
    // the folder must be 0700.
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A backslash and a space each become an underscore, while dots and dashes stay; .socket is
// appended.
TEST(socket_file_name, keeps_letters_digits_dashes_and_dots_only) {
    EXPECT_EQ(socket_file_name(L"Local\\Talvora-sorvane"), "Local_Talvora-sorvane.socket");
    EXPECT_EQ(socket_file_name(L"../a b"), ".._a_b.socket");
}

// A serving peer and later starts that hand it their files.
class hand_over_test : public instance_test {
protected:
    // popen keeps the peer running. Reading its first line blocks until it has printed "ready",
    // that is, until it listens.
    hand_over_test() {
        server_ = ::popen((peer + " serve " + shell_quote(log_.string())).c_str(), "r");
        char ready[16] = {};
        EXPECT_NE(std::fgets(ready, sizeof ready, server_), nullptr);
    }
    // A test that never called delivered still ends the peer with END, before pclose waits for it
    // to exit.
    ~hand_over_test() override {
        if (server_ != nullptr) {
            send("END");
            ::pclose(server_);
        }
    }

    int send(std::string const& arguments) {
        return run_command(peer + " send " + arguments).exit_code;
    }

    // Sending END and waiting for the peer to exit makes sure every line is written before the log
    // is read. Clearing server_ keeps the destructor from ending the peer a second time.
    std::vector<std::string> delivered() {
        send("END"); // the peer ends after it
        ::pclose(server_);
        server_ = nullptr;
        std::vector<std::string> lines;
        std::istringstream text{testing::read_file(log_)};
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path log_ = folder_ / "log";
    FILE* server_ = nullptr;
};

TEST_F(hand_over_test, files_and_verify_reach_the_running_program_in_order) {
    ASSERT_EQ(send("--verify /d/a.txt /d/b.txt"), 0);
    // --verify comes first on the command line, yet the files arrive first as one add line, then
    // the attention request, then the command.
    EXPECT_THAT(delivered(), ElementsAre("add /d/a.txt /d/b.txt", "attention", "command verify"));
}

TEST_F(hand_over_test, a_merge_target_takes_the_files_and_unknown_commands_are_refused) {
    ASSERT_EQ(send("--unknown --merge /d/t.txt /d/x.txt /d/y.txt"), 0);
    // The unknown command leaves no line, and the merge line lists the target, then both sources.
    EXPECT_THAT(delivered(), ElementsAre("merge /d/t.txt /d/x.txt /d/y.txt", "attention"));
}

TEST_F(hand_over_test, verify_alone_asks_for_no_attention) {
    ASSERT_EQ(send("--verify"), 0);
    // With no files there is no attention line.
    EXPECT_THAT(delivered(), ElementsAre("command verify"));
}

TEST_F(hand_over_test, the_socket_is_the_users_alone) {
    struct stat status {};
    // The socket is named by socket_file_name of the test service's name, inside the fixture's
    // runtime folder.
    ASSERT_EQ(::stat((runtime_ / "Local_Talvora-test.socket").c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(instance_test, without_a_running_program_a_start_finds_nobody) {
    // No server runs in this fixture, so the peer's connect fails and it exits with 3.
    EXPECT_EQ(run_command(peer + " send /d/a.txt").exit_code, 3);
}

TEST_F(instance_test, recovery_text_is_one_path_a_line_with_crlf) {
    // Each path ends in CR LF, the last one too; spaces and non-ASCII letters are kept as they
    // are.
    EXPECT_EQ(recovery_text({"/d/a b.txt", "/d/č.txt"}), "/d/a b.txt\r\n/d/č.txt\r\n");
    EXPECT_EQ(recovery_file_path("sorvane"), folder_ / "state" / "talvora" / "sorvane.tvarcvr");
}

TEST_F(instance_test, recovered_paths_are_existing_files_in_any_marked_encoding) {
    auto const present = folder_ / "přítomný.txt";
    std::ofstream{present} << "x";
    auto const recovery = folder_ / "recovery";
    // Three lines: an existing file, a missing file and a folder. Only the existing file is
    // expected back.
    std::string const lines = present.string() + "\r\n" + (folder_ / "gone.txt").string() + "\r\n" +
                              folder_.path().string() + "\r\n";
    for (auto const* encoding : {"UTF-8", "UTF-8-BOM", "UTF-16LE-BOM", "UTF-16BE-BOM"}) {
        SCOPED_TRACE(encoding);
        std::ofstream{folder_ / "lines", std::ios::binary} << lines;
        // The iconv target is the encoding's name without -BOM; UTF-16LE-BOM, for example, gives
        // UTF-16LE.
        std::string const target =
            std::string{encoding}.substr(0, std::string{encoding}.find("-BOM"));
        bool const marked = std::string{encoding}.ends_with("-BOM");
        // The byte-order mark, then the lines in the encoding, both made by iconv.
        auto const command =
            "{ " +
            std::string{marked ? "printf '\\357\\273\\277' | iconv -f UTF-8 -t " + target + "; "
                               : ""} +
            "iconv -f UTF-8 -t " + target + " " + shell_quote((folder_ / "lines").string()) +
            "; } > " + shell_quote(recovery.string());
        ASSERT_EQ(run_command(command).exit_code, 0);
        EXPECT_THAT(take_recovered_paths(recovery), ElementsAre(present));
        // Taking the paths deletes the file, so the final call below finds no file and returns an
        // empty list.
        EXPECT_FALSE(std::filesystem::exists(recovery));
    }
    EXPECT_TRUE(take_recovered_paths(recovery).empty());
}

// The crash peer keeps two paths, dies of SIGSEGV and, unless limited, is started again.
TEST_F(instance_test, a_fatal_signal_writes_the_recovery_file_and_starts_the_program_again) {
    struct case_row {
        char const* limit;
        bool restarted;
    };
    // Both runs write the same recovery file. In the unlimited run, the process is started again,
    // writes the marker and exits 0; the limited run has no marker and a non-zero exit.
    for (auto const& row : {case_row{"unlimited", true}, case_row{"limited", false}}) {
        SCOPED_TRACE(row.limit);
        auto const recovery = folder_ / (std::string{row.limit} + ".tvarcvr");
        auto const marker = folder_ / (std::string{row.limit} + ".marker");
        // 2>/dev/null hides whatever the dying process writes to standard error.
        command_result const result =
            run_command(peer + " crash " + shell_quote(recovery.string()) + " " + row.limit + " " +
                        shell_quote(marker.string()) + " /d/a.txt '/d/b c.txt' 2>/dev/null");
        EXPECT_EQ(testing::read_file(recovery), "/d/a.txt\r\n/d/b c.txt\r\n");
        EXPECT_EQ(std::filesystem::exists(marker), row.restarted);
        EXPECT_EQ(result.exit_code == 0, row.restarted);
    }
}

} // namespace
} // namespace talvora::gui
