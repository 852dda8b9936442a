#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/cross_reference.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvora::pdf {

// An object read through the cross-reference data, with where its text lies: [begin, end)
// of the file, or of the decoded object stream that holds it.
struct located_object {
    object_id id;
    pdf_value value;
    std::shared_ptr<std::string const> object_stream_data;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Reads objects by number, from the file or from object streams (FlateDecode, PNG
// predictors). The last object stream read is kept decoded; at most
// limits.decoded_object_streams bytes of them are decoded in the reader's life.
class object_reader {
public:
    object_reader(byte_source const& source, cross_reference const& xref)
        : source_{source}, xref_{xref} {}

    located_object locate(object_id id);
    pdf_value read(object_id id) { return locate(id).value; }

private:
    struct object_stream {
        std::int32_t number = 0;
        std::shared_ptr<std::string const> data;
        std::uint64_t first = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> directory;
    };

    located_object in_file(object_id id, xref_entry const& entry);
    located_object in_object_stream(object_id id, xref_entry const& entry);
    object_stream const& load_object_stream(std::int32_t number);
    std::int64_t resolve_length(object_id id);

    byte_source const& source_;
    cross_reference const& xref_;
    std::optional<object_stream> cached_stream_;
    std::size_t length_depth_ = 0;
    std::size_t decoded_ = 0; // object stream bytes decoded so far
};

} // namespace talvora::pdf
