#pragma once

#include <string>
#include <vector>

namespace talvora::cli {

// Rows of text printed in aligned columns, the first row being the header. Cells may hold
// names from certificates; they are shown made printable.
void print_table(std::vector<std::vector<std::string>> const& rows);

} // namespace talvora::cli
