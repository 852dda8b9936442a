#pragma once

#include <cstddef>

namespace talvora::gui {

// Gauge units per item: the fewer the items, the finer the gauge moves between them.
// At most 10 items 10000, up to 100 items 1000, up to 1000 items 100, up to 10000 items 10,
// else 1.
int gauge_scale(std::size_t items);

// How a progress gauge moves: its target jumps to the items done, and the bar it shows
// creeps towards the target, faster the farther behind it is.
class gauge_motion {
public:
    explicit gauge_motion(std::size_t items);

    int scale() const noexcept { return scale_; }
    long range() const noexcept { return range_; }
    double target() const noexcept { return target_; }
    // What the gauge shows: the whole part of the bar's position.
    long position() const noexcept;

    void set_done(std::size_t done) noexcept;
    // Every item is done: the bar may go to its end.
    void finish() noexcept { target_ = static_cast<double>(range_); }
    bool finished() const noexcept { return target_ >= static_cast<double>(range_); }
    // The bar is at its end.
    bool at_end() const noexcept { return current_ >= static_cast<double>(range_); }

    // One move of the bar: by e^((target - position) / scale), never past the gauge's end.
    void step() noexcept;

private:
    int scale_;
    long range_;
    double target_ = 0;
    double current_ = 0;
};

} // namespace talvora::gui
