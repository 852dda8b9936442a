#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <cstdint>
#include <functional>

namespace talvora::pdf {

// A stream object in the file: its number, its dictionary and where its data lies.
struct stream_object {
    object_id id;
    pdf_value dictionary;
    std::uint64_t data_offset = 0;
    std::uint64_t length = 0;
};

// Gives the integer value of an indirect /Length.
using length_resolver = std::function<std::int64_t(object_id)>;

// Reads the stream object at `offset`: "N G obj", its dictionary, `stream` and one end of
// line; the data's length is /Length (through `resolve` when it is a reference, refused
// when `resolve` is empty), and `endstream` must follow the data.
stream_object read_stream_object(byte_source const& source, std::uint64_t offset,
                                 length_resolver const& resolve);

} // namespace talvora::pdf
