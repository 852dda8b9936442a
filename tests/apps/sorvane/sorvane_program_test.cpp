// The built sorvane, started as a user starts it, on a virtual display: -V and -h without
// one, a second start handing its files to the first, crash recovery, and the question a
// start asks when it finds a recovery file.
#include "support/bounded_child.hpp"
#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/started_programs.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/gui/instance/startup_lock.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>


namespace talvora::sorvane {
namespace {

using testing::eventually;
using testing::run_command;
using testing::shell_quote;
using testing::window_titled;
using namespace std::chrono_literals;

std::string const sorvane_program = SORVANE_PROGRAM;
std::string const talvora_program = TALVORA_CLI;

// Folders of the test's own for everything the program keeps, settings that let it close
// without asking, and the programs it starts, ended at the test's end.
class sorvane_program_test : public ::testing::Test {
protected:
    sorvane_program_test() {
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(folder_ / "config" / "halvenor" / "Talvora");
        std::ofstream{folder_ / "config" / "halvenor" / "Talvora" / "settings"}
            << "[Software\\halvenor\\Talvora\\Sorvane]\nDoAppCloseQuery = dword:0\n";
    }
    pid_t start(std::vector<std::string> arguments) {
        return programs_.start(std::move(arguments));
    }

    // Waits until the service of a first start is there and no start holds the start-up lock:
    // the one that held it has opened its window and is ready for later starts.
    void wait_for_start_up() const {
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket_); }));
        ASSERT_EQ(run_command("flock " + shell_quote((runtime_ / "Talvora_Startup.lock").string()) +
                              " true")
                      .exit_code,
                  0);
    }

    std::optional<int> ended(pid_t started) { return programs_.ended(started); }

    std::filesystem::path document(std::string const& name) {
        auto const path = folder_ / name;
        std::ofstream{path} << "document " << name << "\n";
        return path;
    }

    testing::temp_folder folder_;
    std::filesystem::path runtime_ = folder_ / "runtime";
    std::filesystem::path socket_ = runtime_ / "Local_Talvora-sorvane.socket";
    std::filesystem::path recovery_file_ = folder_ / "state" / "talvora" / "sorvane.tvarcvr";
    testing::env_guard runtime_variable_{"XDG_RUNTIME_DIR", runtime_.string()};
    testing::env_guard state_variable_{"XDG_STATE_HOME", (folder_ / "state").string()};
    testing::env_guard config_variable_{"XDG_CONFIG_HOME", (folder_ / "config").string()};
    testing::env_guard stores_variable_{"TALVORA_STORE_DIR", (folder_ / "stores").string()};
    testing::started_programs programs_{sorvane_program};
};

TEST_F(sorvane_program_test, version_is_written_without_a_display_while_another_start_runs) {
    gui::startup_lock const held{"Talvora_Startup"};
    auto const version = folder_ / "version.txt";
    ASSERT_EQ(run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + shell_quote(sorvane_program) +
                          " -V " + shell_quote(version.string()))
                  .exit_code,
              0);
    EXPECT_EQ(
        run_command("printf '0.4.000\\r\\n' | cmp - " + shell_quote(version.string())).exit_code,
        0);
}

TEST_F(sorvane_program_test, help_is_shown_without_a_display) {
    auto const help = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                  shell_quote(sorvane_program) + " --help 2>&1");
    EXPECT_EQ(help.exit_code, 0);
    for (auto const* line :
         {"-m, --merge-to=<str>", "Merge signatures and timestamps for the file specified",
          "-V, --version=<str>", "[input file...]"}) {
        EXPECT_NE(help.output.find(line), std::string::npos) << line << " is not in:\n"
                                                             << help.output;
    }
}

// The first instance lists a.txt; a second start with -a -v hands b.txt and c.txt over and
// ends; the first verifies (it reads the documents) but does not hash. Killed, it writes its
// list and starts again with it; killed again at once, it writes the list and ends.
TEST_F(sorvane_program_test, a_second_start_hands_over_its_files_and_a_crash_keeps_the_list) {
    auto const a = document("a.txt");
    auto const b = document("b.txt");
    auto const c = document("c.txt");
    ASSERT_EQ(run_command(shell_quote(talvora_program) + " hash --quiet " +
                          shell_quote(a.string()) + " " + shell_quote(b.string()) + " " +
                          shell_quote(c.string()))
                  .exit_code,
              0);
    ASSERT_EQ(run_command("touch -a -d 2001-01-01 " + shell_quote(b.string())).exit_code, 0);
    auto const read_since_2001 = [&] {
        struct stat status {};
        return ::stat(b.c_str(), &status) == 0 && status.st_atime > 1'000'000'000 + 100'000'000;
    };
    ASSERT_FALSE(read_since_2001());

    pid_t const first = start({a.string()});
    wait_for_start_up();
    EXPECT_TRUE(window_titled("Talvora Signer and Timestamper"));
    EXPECT_EQ(run_command(shell_quote(sorvane_program) + " -a -v " + shell_quote(b.string()) + " " +
                          shell_quote(c.string()))
                  .exit_code,
              0);
    EXPECT_TRUE(eventually(read_since_2001)) << "the running instance did not verify b.txt";
    for (auto const& listed : {a, b, c}) {
        EXPECT_EQ(testing::python_zip_listing(listed.string() + ".talvora").size(), 1u)
            << listed << " was hashed again";
    }

    std::filesystem::remove(socket_); // the new start makes its own
    ::kill(first, SIGSEGV);
    // The program starts again in the same process, lists what the file held and deletes it.
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(recovery_file_); }));
    wait_for_start_up();
    ::kill(first, SIGSEGV);
    auto const status = ended(first);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV);
    EXPECT_EQ(testing::read_file(recovery_file_),
              a.string() + "\r\n" + b.string() + "\r\n" + c.string() + "\r\n");
}

TEST_F(sorvane_program_test, a_start_that_finds_a_recovery_file_asks_before_listing_it) {
    auto const a = document("a.txt");
    std::filesystem::create_directories(recovery_file_.parent_path());
    std::ofstream{recovery_file_, std::ios::binary} << a.string() << "\r\n";
    pid_t const asking = start({});
    EXPECT_TRUE(eventually([&] { return window_titled("Recover from application crash"); }));
    EXPECT_TRUE(std::filesystem::exists(recovery_file_)) << "the file went before an answer";
    ::kill(asking, SIGTERM);
    ended(asking);
}

} // namespace
} // namespace talvora::sorvane
