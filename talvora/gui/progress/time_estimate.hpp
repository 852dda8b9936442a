#pragma once

#include <optional>
#include <string>

namespace talvora::gui {

// What a progress dialog says about time, in whole seconds; nothing while it is not known.
struct time_figures {
    long elapsed = 0;
    std::optional<long> remaining;
    std::optional<long> total;
};

// Estimates the time a run of items takes from the share of items done and the time spent
// so far. The estimate of the total is smoothed: each new one weighs with the square root
// of the share done, so the first items, whose times say little, move it little later on.
// The total and the remaining time are told only once more than a tenth is done.
class time_estimate {
public:
    time_figures update(double fraction_done, long elapsed_seconds);

private:
    long smoothed_total_ = 0; // 0: no estimate yet
};

// "H:MM:SS", or "Estimating ..." for a time not known yet.
std::wstring duration_text(std::optional<long> seconds);

} // namespace talvora::gui
