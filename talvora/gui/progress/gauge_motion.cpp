/*
 * Computes a smoothed gauge position: set_done moves the target in scaled units, and step moves
 * the shown position exponentially towards it, capped at the range.
 */
#include "talvora/gui/progress/gauge_motion.hpp"

#include <algorithm>
#include <cmath>

namespace talvora::gui {

int gauge_scale(std::size_t items) {
    if (items <= 10)
        return 10000;
    if (items <= 100)
        return 1000;
    if (items <= 1000)
        return 100;
    if (items <= 10000)
        return 10;
    return 1;
}

gauge_motion::gauge_motion(std::size_t items)
    : scale_{gauge_scale(items)}, range_{static_cast<long>(items) * scale_} {}

long gauge_motion::position() const noexcept {
    return static_cast<long>(current_);
}

void gauge_motion::set_done(std::size_t done) noexcept {
    target_ = static_cast<double>(done) * scale_;
}

// The step is always positive. Level with the target it is 1 unit; one item behind (a difference
// of scale) it is e, about 2.7; two items behind it is about 7.4. The bar keeps creeping until min
// stops it at the range.
void gauge_motion::step() noexcept {
    current_ =
        std::min(current_ + std::exp((target_ - current_) / scale_), static_cast<double>(range_));
}

} // namespace talvora::gui
