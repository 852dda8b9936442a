/*
 * Turns a row's distance from the current row into drawing sizes. nearness classifies the
 * distance, row_scale and extra_lines map that class to an icon scale and a line count, and
 * layout_row combines them with the desktop metrics into pixel positions.
 */
#include "talvora/gui/item_row_geometry.hpp"

#include <cmath>

namespace talvora::gui {
namespace {

// lround rounds halves away from zero, so 22.5 gives 23.
int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

row_nearness nearness(std::size_t row, std::optional<std::size_t> current) {
    if (!current)
        return row_nearness::far;
    // Subtracting the smaller index from the larger avoids unsigned wrap-around.
    auto const distance = row > *current ? row - *current : *current - row;
    switch (distance) {
    case 0:
        return row_nearness::current;
    case 1:
        return row_nearness::neighbour;
    case 2:
        return row_nearness::near;
    default:
        return row_nearness::far;
    }
}

double row_scale(row_nearness nearness) {
    switch (nearness) {
    case row_nearness::current:
        return 1.4;
    case row_nearness::neighbour:
        return 1.3;
    case row_nearness::near:
        return 1.2;
    case row_nearness::far:
        return 1.1;
    }
    // Reached only for a value outside the enumerators; it gives the far scale.
    return 1.1;
}

int extra_lines(row_nearness nearness) {
    switch (nearness) {
    case row_nearness::current:
        return 3;
    case row_nearness::neighbour:
        return 1;
    case row_nearness::near:
    case row_nearness::far:
        return 0;
    }
    return 0;
}

row_layout layout_row(row_nearness nearness, row_metrics const& metrics) {
    row_layout layout;
    layout.scale = row_scale(nearness);
    layout.extra_lines = extra_lines(nearness);
    double const scaled_icon_height = metrics.icon_height * layout.scale;
    // With 32-pixel icons, 17-pixel lines and the current row: 32 × 1.4 = 44.8 rounds to 45, plus
    // 3 × 17 = 51, so the height is 96.
    layout.height = rounded(scaled_icon_height) + layout.extra_lines * metrics.line_height;

    double const g = metrics.icon_width * 1.414;
    // For the same row, g = 32 × 1.414 = 45.248. The icon's x is round(11.312) = 11, and its y is
    // round((44.8 − 32) / 2) = round(6.4) = 6.
    layout.icon = {rounded(g * 0.25), rounded((scaled_icon_height - metrics.icon_height) / 2)};
    layout.overlay_size = metrics.icon_width / 2;
    // The overlay size is 16, so the overlays sit at y = 6 + 32 − 16 = 22. The timestamp overlay's
    // x is 11 + round(22.624) = 34, and the text starts at round(67.872) = 68.
    int const overlay_y = layout.icon.y + metrics.icon_height - layout.overlay_size;
    layout.signature_overlay = {layout.icon.x, overlay_y};
    layout.timestamp_overlay = {layout.icon.x + rounded(g * 0.5), overlay_y};
    layout.text_x = rounded(g * 1.5);
    return layout;
}

} // namespace talvora::gui
