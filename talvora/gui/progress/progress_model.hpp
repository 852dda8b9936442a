#pragma once

#include "talvora/gui/progress/gauge_motion.hpp"
#include "talvora/gui/progress/time_estimate.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace talvora::gui {

using progress_clock = std::chrono::steady_clock;

// Whether a run of `count` items that shows its progress dialog only when `delay` items
// are done and at least `delay` remain shows it before item `index`, and after it.
// A delay of 0 shows it from the start.
bool progress_due_before(std::size_t index, std::size_t count, std::size_t delay) noexcept;
bool progress_due_after(std::size_t index, std::size_t count, std::size_t delay) noexcept;

// What the progress dialog shows at one moment.
struct progress_view {
    std::wstring progress_line; // "Progress:   [2 / 5] - 40.0 %"
    std::wstring file_name;
    std::wstring elapsed;
    std::wstring remaining;
    std::wstring total;
    std::wstring label;         // the animated name above the gauge
    std::filesystem::path file; // whose icon is shown
    long gauge = 0;
    long range = 0;
    unsigned long spinner_steps = 0; // how often the busy animation was advanced in all
};

// The state of a progress dialog, updated by the thread that does the work and by the
// gauge animation, read by the window that shows it; every access holds one mutex. The
// name above the gauge changes at most about four times a second (every 250 ms), except
// for the first and the last item, so a run of small files does not flicker.
class progress_model {
public:
    progress_model(std::size_t count, progress_clock::time_point start);

    // `done` items are done, the last or current being `file`. False when the user
    // cancelled.
    bool update(std::size_t done, std::filesystem::path const& file,
                progress_clock::time_point now);

    // One move of the gauge's bar towards the items done.
    void animate();
    // Every item is done: the bar may run to its end.
    void finish();
    // Whether the animation has nothing left to do: cancelled, or every item done.
    bool animation_over() const;
    // Whether the bar reached its end.
    bool at_end() const;

    void cancel() noexcept { cancelled_ = true; }
    // Cancelled, with `caption` in place of the name above the gauge for as long as the
    // current item still takes (an empty caption leaves the name).
    void cancel(std::wstring const& caption);
    bool cancelled() const noexcept { return cancelled_; }

    std::size_t count() const noexcept { return count_; }
    progress_view view() const;

private:
    mutable std::mutex mutex_;
    std::size_t count_;
    progress_clock::time_point start_;
    std::optional<progress_clock::time_point> label_set_;
    bool label_held_ = false;
    gauge_motion gauge_;
    time_estimate estimate_;
    progress_view view_;
    std::atomic<bool> cancelled_ = false;
};

} // namespace talvora::gui
