/*
 * Steps the busy indicator at most once per 100 ms and places its nine dots evenly on a circle
 * around the panel's centre, each showing a picture shifted by the current step.
 */
#include "talvora/gui/spinner_state.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvora::gui {

bool spinner_state::advance(clock::time_point now) {
    // last_step_ is only moved when a step happens, so calls every 30 ms step on the fourth one,
    // 120 ms in.
    if (now - last_step_ <= std::chrono::milliseconds{100})
        return false;
    last_step_ = now;
    step_ = (step_ + 1) % dot_count;
    return true;
}

int spinner_radius(int size) {
    // Example: size 100 gives floor(60·π·0.707/9) = floor(14.8) = 14, so the radius is 100 − 54 =
    // 46.
    auto const ring = std::floor((size - 40) * std::numbers::pi * 0.707 / spinner_state::dot_count);
    return size - (static_cast<int>(ring) + 40);
}

std::array<spinner_dot, spinner_state::dot_count> spinner_dots(int width, int height, int step) {
    double const half_radius = spinner_radius(std::min(width, height)) / 2.0;
    std::array<spinner_dot, spinner_state::dot_count> dots;
    for (int j = 0; j < spinner_state::dot_count; ++j) {
        double const angle = 2 * std::numbers::pi * j / spinner_state::dot_count;
        // The positions stay fixed; only the pictures rotate as step grows.
        dots[static_cast<std::size_t>(j)] = {(j + step) % spinner_state::dot_count,
                                             width / 2.0 + std::cos(angle) * half_radius,
                                             height / 2.0 + std::sin(angle) * half_radius};
    }
    return dots;
}

} // namespace talvora::gui
