/*
 * Checks `color_utils::blend` against a table of colour pairs and weights. Each channel, alpha
 * included, moves from the second colour toward the first by the weight, with results rounded to
 * the nearest whole value. For example, red 255 at weight 0.35 gives 89 (89.25), and blue 255 at
 * 0.65 gives 166 (165.75).
 */
#include "talvora/gui/color_utils.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

// Writes all four channels as "r,g,b,a", so a failing case shows every channel at once. Alpha is
// 255 for colours made from three values.
std::string text_of(wxColour const& colour) {
    return std::to_string(colour.Red()) + "," + std::to_string(colour.Green()) + "," +
           std::to_string(colour.Blue()) + "," + std::to_string(colour.Alpha());
}

TEST(color_utils, blends_two_colours_by_the_weight_of_the_first) {
    struct case_row {
        wxColour first;
        wxColour second;
        double weight;
        std::string expected;
    };
    // Worked rows: at weight 0.8, red is 0.8·255 = 204 and blue is 0.2·255 = 51. At weight 0.5,
    // each channel, alpha too, becomes 127.5, shown as 128.
    std::vector<case_row> const cases{
        {{255, 0, 0}, {0, 0, 255}, 0.8, "204,0,51,255"},
        {{255, 0, 0}, {0, 0, 255}, 0.35, "89,0,166,255"},
        {{48, 112, 200}, {255, 255, 255}, 0.15, "224,234,247,255"},
        {{10, 20, 30}, {200, 100, 0}, 1.0, "10,20,30,255"},
        {{10, 20, 30}, {200, 100, 0}, 0.0, "200,100,0,255"},
        {{10, 20, 30}, {200, 100, 0}, 1.5, "10,20,30,255"}, // weights outside 0..1 clamp
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 0.5, "128,128,128,128"},
    };
    for (auto const& row : cases) {
        // Labels each failure with its weight, since the loop runs every row through one EXPECT.
        SCOPED_TRACE(row.weight);
        EXPECT_EQ(text_of(color_utils::blend(row.first, row.second, row.weight)), row.expected);
    }
}

} // namespace
} // namespace talvora::gui
