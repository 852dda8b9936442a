/*
 * Checks spinner_state's stepping clock and the two geometry helpers, spinner_radius and
 * spinner_dots, using made-up time points and panel sizes so that no window is needed. The clock
 * tests start at the clock's epoch and advance by fixed offsets. The geometry tests check the
 * expected positions against the trigonometry itself rather than against stored coordinates.
 */
#include "talvora/gui/spinner_state.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using namespace std::chrono_literals;

TEST(spinner_state, steps_only_when_more_than_100_ms_passed_since_the_last_step) {
    // A value-initialised time point is the clock's epoch, so every offset below reads directly as
    // time since the start.
    spinner_state::clock::time_point const start{};
    spinner_state spinner{start};

    EXPECT_FALSE(spinner.advance(start + 50ms));
    // Exactly 100 ms does not step; the gap must be strictly greater.
    EXPECT_FALSE(spinner.advance(start + 100ms));
    EXPECT_TRUE(spinner.advance(start + 101ms));
    EXPECT_EQ(spinner.step(), 1);
    // Only 49 ms have passed since the step at 101 ms.
    EXPECT_FALSE(spinner.advance(start + 150ms)); // counted from the last step
    EXPECT_TRUE(spinner.advance(start + 202ms));
    EXPECT_EQ(spinner.step(), 2);
}

TEST(spinner_state, the_step_goes_round_the_nine_dots) {
    spinner_state::clock::time_point now{};
    spinner_state spinner{now};
    // Nine steps of 101 ms each bring the step back to 0, so it counts modulo 9.
    for (int step = 1; step <= 9; ++step) {
        now += 101ms;
        spinner.advance(now);
    }
    EXPECT_EQ(spinner.step(), 0);
}

TEST(spinner_state, the_ring_radius_follows_the_panel_size) {
    struct case_row {
        int size;
        int radius;
    };
    // size - (floor((size - 40) * pi * 0.707 / 9) + 40)
    for (auto const [size, radius] :
         {case_row{40, 0}, case_row{64, 19}, case_row{100, 46}, case_row{200, 121}}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(spinner_radius(size), radius);
    }
}

TEST(spinner_state, dot_j_shows_picture_j_plus_step_on_a_circle_of_half_the_radius) {
    int const width = 120;
    int const height = 100; // the smaller side sets the radius: 46
    int const step = 4;
    auto const dots = spinner_dots(width, height, step);
    for (int j = 0; j < 9; ++j) {
        SCOPED_TRACE(j);
        auto const& dot = dots[static_cast<std::size_t>(j)];
        EXPECT_EQ(dot.picture, (j + step) % 9);
        // The centre is at half the width and half the height, (60, 50), and every dot lies 23
        // from it, half the radius of 46.
        EXPECT_NEAR(std::hypot(dot.x - 60.0, dot.y - 50.0), 23.0, 1e-9);
        double const angle = std::atan2(dot.y - 50.0, dot.x - 60.0);
        double const expected = 2 * std::numbers::pi * j / 9;
        // remainder folds the difference into [-pi, pi], so an atan2 result near -2pi/9 still
        // matches the expected 16pi/9 for dot 8.
        EXPECT_NEAR(std::remainder(angle - expected, 2 * std::numbers::pi), 0.0, 1e-9);
    }
}

} // namespace
} // namespace talvora::gui
