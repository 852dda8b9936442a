#pragma once

#include "talvora/gui/item_row_geometry.hpp"

#include <string>
#include <vector>

namespace talvora::pki {
struct file_verification_results;
}

namespace talvora::gui {

// The lines a row of the item list shows under the file name. `results` is null while the
// file has not been verified; its counts are then "?".
//  - the current row: "Hash count: N [SHA-1, ...]", "Signature count: N [signers]" and
//    "Timestamp count: N [times]", each bracket only for a list that is not empty;
//  - a row next to it: "Hash count: N,  Signature count: N,  Timestamp count: N";
//  - every other row: nothing.
std::vector<std::wstring> item_row_lines(pki::file_verification_results const* results,
                                         row_nearness nearness);

} // namespace talvora::gui
