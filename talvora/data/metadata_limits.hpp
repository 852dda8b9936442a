#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What metadata bytes may hold before an XML library builds a tree of them. Building,
// copying and freeing a tree recurses once per level of elements, and the library appends
// attributes one by one to a list it walks each time; metadata from an archive anyone can
// edit is therefore measured first, by a scanner that keeps no stack.
namespace talvora::data {

// Our own metadata is three levels deep (talvora, metadata, property), with an element per
// property and three attributes on each.
struct metadata_limits {
    std::size_t max_depth = 32;
    std::size_t max_elements = 4096;
    std::size_t max_attributes = 64; // of one element
};
inline constexpr metadata_limits metadata_limit{};

// Whether the XML library may see the bytes at all. Bytes with a zero byte cannot be XML
// in UTF-8, and in UTF-16 (where every '<' has a zero byte beside it) the scanner below
// would not see the markup, so such bytes are never parsed.
bool parsable_as_metadata(std::span<std::uint8_t const> bytes);

// Refuses parsable metadata beyond metadata_limit, or that declares a document type (its
// entities could make elements out of the scanner's sight), with a winapi_error of code 13
// saying which. Comments, CDATA sections, processing instructions and quoted attribute
// values are skipped as XML reads them.
void check_metadata_limits(std::span<std::uint8_t const> bytes);

} // namespace talvora::data
