#pragma once

#include <array>
#include <chrono>

namespace talvora::gui {

// Where the busy indicator of a progress panel stands and where its nine dots go.
class spinner_state {
public:
    using clock = std::chrono::steady_clock;

    static constexpr int dot_count = 9;

    explicit spinner_state(clock::time_point start = clock::now()) : last_step_{start} {}

    // Steps on (step + 1 mod 9) when more than 100 ms passed since the last step, however
    // often it is called; returns whether it stepped.
    bool advance(clock::time_point now);

    int step() const noexcept { return step_; }

private:
    clock::time_point last_step_;
    int step_ = 0;
};

// One dot of the busy indicator: which of the nine dot pictures, and its centre.
struct spinner_dot {
    int picture = 0;
    double x = 0;
    double y = 0;
};

// The radius of the ring of dots for a panel whose smaller side is `size`:
// size - (floor((size - 40) * pi * 0.707 / 9) + 40).
int spinner_radius(int size);

// The nine dots of a width x height panel at `step`: dot j shows picture (j + step) mod 9
// at angle 2 pi j / 9 on a circle of half the radius around the centre.
std::array<spinner_dot, spinner_state::dot_count> spinner_dots(int width, int height, int step);

} // namespace talvora::gui
