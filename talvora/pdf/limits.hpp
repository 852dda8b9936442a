#pragma once

#include <cstddef>
#include <cstdint>

namespace talvora::pdf {

// The bounds within which the reader works. Memory never grows with the file beyond them;
// an input that needs more is refused as damaged or unsupported.
struct reader_limits {
    // The sequential scan reads the file through a buffer of this size.
    std::size_t scan_buffer = 16384;
    // A comment longer than this is not recognised as one comment.
    std::size_t comment_budget = 4096;
    // Octets of a name, string or number kept as the token's value; longer ones keep this
    // many (nothing the reader compares is that long).
    std::size_t token_text = 256;
    // Containers the scanner keeps track of; deeper nesting is counted but not followed.
    std::size_t scanner_nesting = 4096;
    // A captured catalog or page dictionary.
    std::size_t captured_dictionary = 1 << 20;
    // Catalog dictionaries remembered by object number during one scan.
    std::size_t catalog_captures = 256;
    // A dictionary, array or object read by the cross-reference reader.
    std::size_t object_size = 16 << 20;
    // Nesting of arrays and dictionaries in an object read by the cross-reference reader.
    std::size_t object_nesting = 256;
    // A decoded cross-reference or object stream.
    std::size_t decoded_stream = 64 << 20;
    // Object stream data one object reader decodes in all, so that a file whose objects
    // alternate between large object streams cannot make it decode them over and over.
    std::size_t decoded_object_streams = 256 << 20;
    // Cross-reference sections in one chain.
    std::size_t sections = 4096;
    // Nodes of the page tree visited to find the first page.
    std::size_t page_tree_nodes = 1 << 16;
    // The largest file: offsets are 32-bit.
    std::uint64_t file_size = std::uint64_t{1} << 32;
};

inline constexpr reader_limits limits{};

} // namespace talvora::pdf
