/*
 * Starts a test program with posix_spawn, polls for conditions with a time bound, and checks the X
 * display for window titles. started_programs keeps each started pid until ended() takes it off
 * the list. The destructor kills and reaps every pid still listed.
 */
#include "support/started_programs.hpp"

#include "support/bounded_child.hpp"
#include "support/command.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

// posix_spawn is handed this process's own environment, so children see whatever the test has set.
extern char** environ;

namespace talvora::testing {

using namespace std::chrono_literals;

// Polls every 50 ms for up to 60 s, then checks once more, so a condition met during the last
// sleep still counts.
bool eventually(std::function<bool()> const& done) {
    for (auto const give_up = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(50ms)) {
        if (done()) {
            return true;
        }
    }
    return done();
}

bool window_titled(std::string const& title) {
    // The title is searched together with the double quotes xwininfo prints around it, so a longer
    // title that contains it does not match.
    return run_command("xwininfo -root -tree | grep -qF " + shell_quote("\"" + title + "\""))
               .exit_code == 0;
}

started_programs::~started_programs() {
    for (pid_t const started : started_) {
        ::kill(started, SIGKILL);
        ::waitpid(started, nullptr, 0);
    }
}

pid_t started_programs::start(std::vector<std::string> arguments) {
    // The program path becomes argv[0]. The char pointers point into arguments, which stays alive
    // until posix_spawn returns.
    arguments.insert(arguments.begin(), program_);
    std::vector<char*> pointers;
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t started = 0;
    EXPECT_EQ(::posix_spawn(&started, program_.c_str(), nullptr, nullptr, pointers.data(), environ),
              0);
    started_.push_back(started);
    return started;
}

std::optional<int> started_programs::ended(pid_t started) {
    auto status = wait_bounded(started, std::chrono::seconds{60});
    // Removed from the list so the destructor does not kill or wait for this pid again.
    std::erase(started_, started);
    return status;
}

} // namespace talvora::testing
