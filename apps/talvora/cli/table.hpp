#pragma once

#include <string>
#include <vector>

namespace talvora::cli {

// Rows of text printed in aligned columns, the first row being the header.
void print_table(std::vector<std::vector<std::string>> const& rows);

} // namespace talvora::cli
