/*
 * Checks the pure row geometry: nearness classifies a row by its distance from the current row,
 * and layout_row turns that class and the icon and line metrics into a scale, a count of extra
 * text lines, a height and the places of the icon, its two overlays and the text.
 */
#include "talvora/gui/item_row_geometry.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

TEST(item_row_geometry, rows_grow_and_say_more_the_nearer_they_are_to_the_current_row) {
    row_metrics const metrics{.icon_width = 32, .icon_height = 32, .line_height = 17};
    struct case_row {
        std::size_t row;
        std::optional<std::size_t> current;
        row_nearness nearness;
        double scale;
        int lines;
        int height; // round(32 * scale) + lines * 17
    };
    // Distance 0 is current, 1 neighbour, 2 near, 3 or more far; with no current row every row is
    // far, and row 0 as the current row needs no row before it. For the current row 32 × 1.4 =
    // 44.8 rounds to 45, and 3 × 17 = 51 more gives 96.
    std::vector<case_row> const cases{
        {5, 5, row_nearness::current, 1.4, 3, 45 + 51},
        {4, 5, row_nearness::neighbour, 1.3, 1, 42 + 17},
        {6, 5, row_nearness::neighbour, 1.3, 1, 42 + 17},
        {3, 5, row_nearness::near, 1.2, 0, 38},
        {7, 5, row_nearness::near, 1.2, 0, 38},
        {8, 5, row_nearness::far, 1.1, 0, 35},
        {0, 5, row_nearness::far, 1.1, 0, 35},
        {0, 0, row_nearness::current, 1.4, 3, 96},
        {2, std::nullopt, row_nearness::far, 1.1, 0, 35},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "row " << row.row << " current " << (row.current ? int(*row.current) : -1));
        auto const found = nearness(row.row, row.current);
        EXPECT_EQ(found, row.nearness);
        auto const layout = layout_row(found, metrics);
        EXPECT_DOUBLE_EQ(layout.scale, row.scale);
        EXPECT_EQ(layout.extra_lines, row.lines);
        EXPECT_EQ(layout.height, row.height);
    }
}

// G = 32 * 1.414 = 45.248: the icon at G / 4, the text at 1.5 G, the timestamp overlay G / 2
// right of the signature overlay; the icon centred in the scaled icon height.
TEST(item_row_geometry, the_icon_overlays_and_text_sit_where_the_icon_width_puts_them) {
    row_metrics const metrics{.icon_width = 32, .icon_height = 32, .line_height = 17};
    auto const current = layout_row(row_nearness::current, metrics);
    EXPECT_EQ(current.icon, (row_point{11, 6})); // (44.8 - 32) / 2
    EXPECT_EQ(current.text_x, 68);
    EXPECT_EQ(current.overlay_size, 16);
    EXPECT_EQ(current.signature_overlay, (row_point{11, 22})); // on the icon's bottom edge
    EXPECT_EQ(current.timestamp_overlay, (row_point{11 + 23, 22}));

    // Only the vertical centring follows the scale: the far row's icon keeps x 11, as G does not
    // change with nearness.
    auto const far = layout_row(row_nearness::far, metrics);
    EXPECT_EQ(far.icon, (row_point{11, 2})); // (35.2 - 32) / 2
    // Both overlays must fit inside the shorter far row and end before the text starts.
    EXPECT_LE(far.signature_overlay.y + far.overlay_size, far.height);
    EXPECT_LT(far.timestamp_overlay.x + far.overlay_size, far.text_x);
}

} // namespace
} // namespace talvora::gui
