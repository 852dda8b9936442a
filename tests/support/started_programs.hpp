#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace talvora::testing {

// Polls `done` until it holds or a bound far above what the work needs (a minute) has passed.
bool eventually(std::function<bool()> const& done);

// Whether a window with exactly this title is on the display (read with xwininfo).
bool window_titled(std::string const& title);

// A built program started as a user starts it, any number of times, with the test's
// environment; every start still running when the test ends is killed then.
class started_programs {
public:
    explicit started_programs(std::string program) : program_{std::move(program)} {}
    started_programs(started_programs const&) = delete;
    started_programs& operator=(started_programs const&) = delete;
    ~started_programs();

    // Starts the program with `arguments` and leaves it running.
    pid_t start(std::vector<std::string> arguments);

    // The wait status (as waitpid gives it) of a start once it ended by itself; nothing when
    // it was still running after a minute (it is killed then).
    std::optional<int> ended(pid_t started);

private:
    std::string program_;
    std::vector<pid_t> started_;
};

} // namespace talvora::testing
