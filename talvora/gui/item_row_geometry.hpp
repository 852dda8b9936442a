#pragma once

#include <cstddef>
#include <optional>

namespace talvora::gui {

// How near a row of the item list is to the current row (the one last clicked or reached
// with the arrow keys): the nearer, the larger it is drawn and the more it says.
enum class row_nearness {
    current,   // the current row: three lines of evidence under the file name
    neighbour, // one row away: one line of counts
    near,      // two rows away
    far,       // every other row, and every row while there is no current one
};

row_nearness nearness(std::size_t row, std::optional<std::size_t> current);

// The sizes a row is laid out from: the desktop's icon size and the height of a text line.
struct row_metrics {
    int icon_width = 32;
    int icon_height = 32;
    int line_height = 17;
};

struct row_point {
    int x = 0;
    int y = 0;
    friend bool operator==(row_point const&, row_point const&) = default;
};

// Where the parts of one row go, relative to the row's top left corner. With G the icon
// width times 1.414: the icon at x = G / 4, centred in the scaled icon height; the overlays,
// half the icon's size, on the icon's bottom edge, the signature's at the icon's left edge
// and the timestamp's G / 2 to the right of it; the text from x = 1.5 G.
struct row_layout {
    int height = 0;
    double scale = 1.1;
    int extra_lines = 0;
    row_point icon;
    row_point signature_overlay;
    row_point timestamp_overlay;
    int overlay_size = 0;
    int text_x = 0;
};

// The icon scale of a row: 1.4 for the current row, 1.3 one row away, 1.2 two rows away,
// 1.1 for the rest.
double row_scale(row_nearness nearness);

// The lines a row shows under the file name: 3 for the current row, 1 one row away, else 0.
int extra_lines(row_nearness nearness);

// The layout of a row. Its height is the scaled icon height plus room for its extra lines,
// so they are never cut off.
row_layout layout_row(row_nearness nearness, row_metrics const& metrics);

} // namespace talvora::gui
