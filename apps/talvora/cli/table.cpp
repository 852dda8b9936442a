/*
 * Prints rows of cells as left-aligned columns on stdout. Every cell is first made printable. Each
 * column is as wide as the widest shown cell in it, and two blanks separate the columns.
 */
#include "cli/table.hpp"

#include "cli/printable.hpp"

#include <algorithm>
#include <cstdio>

namespace talvora::cli {
namespace {

// Characters shown, counting each UTF-8 sequence once.
std::size_t shown_width(std::string const& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so an accented letter
    // stored in two bytes counts as one.
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

void print_table(std::vector<std::vector<std::string>> const& cells) {
    std::vector<std::vector<std::string>> rows;
    for (auto const& row : cells) {
        auto& shown = rows.emplace_back();
        for (auto const& cell : row) {
            shown.push_back(printable(cell));
        }
    }
    std::vector<std::size_t> widths;
    for (auto const& row : rows) {
        // Rows may differ in length: widths grows to the longest row seen, and a short row only
        // pads the columns it has.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], shown_width(row[i]));
        }
    }
    for (auto const& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell of a row gets no padding. Example: widths {5, 3} and cells "ab", "c"
            // give "ab", then 5 - 2 + 2 = 5 blanks, then "c".
            if (i + 1 < row.size()) {
                line.append(widths[i] - shown_width(row[i]) + 2, ' ');
            }
        }
        output_line{}.own(line).print(stdout);
    }
}

} // namespace talvora::cli
