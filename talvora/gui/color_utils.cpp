/*
 * Blends two colours channel by channel, including alpha, with the weight clamped to 0..1. Each
 * mixed channel is clamped to 0..255 and rounded to the nearest whole value.
 */
#include "talvora/gui/color_utils.hpp"

#include <algorithm>
#include <cmath>

namespace talvora::gui {
namespace {

unsigned char channel(double value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
}

unsigned char mix(unsigned char first, unsigned char second, double weight) {
    // For example, 200 and 100 at weight 0.25 give 200*0.25 + 100*0.75 = 125.
    return channel(first * weight + second * (1.0 - weight));
}

} // namespace

wxColour color_utils::blend(wxColour const& first, wxColour const& second, double weight) {
    weight = std::clamp(weight, 0.0, 1.0);
    return {mix(first.Red(), second.Red(), weight), mix(first.Green(), second.Green(), weight),
            mix(first.Blue(), second.Blue(), weight), mix(first.Alpha(), second.Alpha(), weight)};
}

} // namespace talvora::gui
