#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"

#include <filesystem>

namespace talvora::pdf {

// The facts an incremental update of the PDF file at `path` needs. The file is opened and
// its size queried first (files of 4 GiB or more are refused); see read_update_basis.
pdf_update_basis scan(std::filesystem::path const& path);

// The facts of `source`. The single forward scan reads every octet; the cross-reference
// sections from its last startxref, their /Prev chain and /XRefStm streams, the catalog and
// the first page in page-tree order (in the file or in object streams) are then read
// through the cross-reference data. A file with only classic tables whose scan agrees with
// that reading gives the scan's facts; any other gives the facts read through the
// cross-reference data. A damaged file, or one whose facts contradict each other, raises
// "The PDF file is damaged" with details; an encrypted one is refused.
pdf_update_basis read_update_basis(byte_source const& source);

} // namespace talvora::pdf
