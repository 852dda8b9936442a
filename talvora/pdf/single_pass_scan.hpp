#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/document_scanner.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"

#include <cstdint>

namespace talvora::pdf {

// Feeds the octets [begin, end) of `source` through the lexer to `scanner`, in pieces of
// limits.scan_buffer bytes. A cancelled operation ends it between two pieces.
void scan_range(byte_source const& source, std::uint64_t begin, std::uint64_t end,
                parsing::document_scanner& scanner);

// The facts one forward scan over every octet finds: nothing is resolved through the
// cross-reference data, later trailers override earlier ones, and missing facts stay 0 or
// empty.
pdf_update_basis scan_single_pass(byte_source const& source);

} // namespace talvora::pdf
