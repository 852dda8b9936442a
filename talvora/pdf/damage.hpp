#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"

#include <cstdint>
#include <source_location>
#include <string>

namespace talvora::pdf {

// Raises "The PDF file is damaged" (code 13, invalid data) with details that say what is
// wrong and at which offset of the file (or of a decoded stream) it was found.
[[noreturn]] void raise_damaged(localisation::catalogue_message const& what, std::uint64_t offset,
                                std::source_location where = std::source_location::current());

// The same for damage that concerns an object rather than a place in the file.
[[noreturn]] void
raise_damaged_object(localisation::catalogue_message const& what, object_id id,
                     std::source_location where = std::source_location::current());

// Raises the refusal of an encrypted file (code 50, not supported).
[[noreturn]] void raise_encrypted(std::source_location where = std::source_location::current());

// Thrown by the object parser when its window of bytes ends inside the object; the reader
// then reads a larger window. Never leaves the reader.
struct truncated_input {};

} // namespace talvora::pdf
