#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <cstdint>
#include <string>

namespace talvora::pdf {

// The decoded data of a cross-reference or object stream: `length` bytes at `offset` of
// `source`, through the stream dictionary's filter (none or FlateDecode) and predictor
// (none, or the PNG predictors). At most limits.decoded_stream bytes; anything else is
// refused as damage.
std::string decode_stream(byte_source const& source, std::uint64_t offset, std::uint64_t length,
                          pdf_value const& dictionary);

// Undoes the PNG predictors (one filter-type byte before each row) for rows of `columns`
// samples of `bytes_per_pixel` bytes.
std::string undo_png_predictor(std::string const& data, std::size_t columns,
                               std::size_t bytes_per_pixel, std::uint64_t offset);

} // namespace talvora::pdf
