#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace talvora::gui {

// Carries a program's list of files over a crash. The recovery text of the list is kept
// rendered in memory (`update` after every change); when the process receives a fatal
// signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL), a handler writes that text to the
// recovery file with async-signal-safe calls only and starts the program again in the same
// process (execv of /proc/self/exe) with `restart_arguments`. A program that was itself
// started that way and dies again within a minute is not started again, so a crash at
// start-up cannot loop; its recovery file is still written.
//
// One exists at a time in a process; its destructor puts the previous handlers back.
class crash_recovery {
public:
    // `restart_arguments` is the whole argument vector of the new start, program name first.
    crash_recovery(std::filesystem::path recovery_file, std::vector<std::string> restart_arguments,
                   bool started_by_recovery);
    crash_recovery(crash_recovery const&) = delete;
    crash_recovery& operator=(crash_recovery const&) = delete;
    ~crash_recovery();

    // The list as it now stands, in list order.
    void update(std::vector<std::filesystem::path> const& paths);

    struct state;

private:
    std::unique_ptr<state> state_;
};

} // namespace talvora::gui
