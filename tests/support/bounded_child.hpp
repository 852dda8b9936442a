#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace talvora::testing {

// Waits for the child process `child` at most `limit`. Its wait status (as waitpid gives
// it), or nothing when it had to be killed because it was still running: a hang then fails
// the test instead of stopping the whole run. The limit is a safety bound, far above what
// the work needs, not a measure of speed.
std::optional<int> wait_bounded(pid_t child, std::chrono::seconds limit);

// Runs `action` in a child process and waits for it as wait_bounded does. Its exit status:
// what `action` returns (an exception escaping it counts as 99); nothing when it hung or
// ended by a signal.
std::optional<int> run_in_child(std::function<int()> const& action,
                                std::chrono::seconds limit = std::chrono::seconds{120});

} // namespace talvora::testing
