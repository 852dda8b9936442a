#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace talvora::pdf::checking {

// Signature fields are followed through at most this many form field nodes.
inline constexpr std::size_t max_field_nodes = 1 << 16;

// The value of a signature field (its /V dictionary), and where that dictionary's object
// lies in the file.
struct signature_field {
    std::string name; // the field's full name (UTF-8), partial names joined by "."
    pdf_value dictionary;
    // The bytes [object_begin, object_end) of the object holding the dictionary; both 0
    // when it lies in an object stream.
    std::uint64_t object_begin = 0;
    std::uint64_t object_end = 0;
};

// The signed signature fields of the form of the file whose facts are `basis`, each
// signature dictionary once, in the order of the form's field tree. A form whose objects
// cannot be read raises "The PDF file is damaged".
std::vector<signature_field> signature_fields(byte_source const& source,
                                              pdf_update_basis const& basis);

} // namespace talvora::pdf::checking
