#pragma once

#include "talvora/octet_buffer.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::data {

// The properties a user can attach to a hash or a signature.
struct metadata_property_kind {
    std::wstring_view id;
    std::wstring_view name; // stored in English whatever language the list showed
    std::wstring_view domain;
    int caption_entry; // entry of the caption in the catalogue
};
inline constexpr std::array<metadata_property_kind, 3> metadata_property_kinds{{
    {L"note", L"Text note", L"text", 433},
    {L"sig_reason", L"Reason for signing", L"string", 434},
    {L"sig_place", L"Place of signing", L"string", 435},
}};

// One "property" element of a metadata document.
struct metadata_property {
    std::wstring id;
    std::wstring name;
    std::wstring domain;
    std::wstring value;
};

// The XML document stored in front of a hash or a signature value:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <talvora><metadata><property id=".." name=".."
//   domain="..">value</property>...</metadata></talvora>
// written without indentation. The bytes are hashed as they are; they are parsed only to
// show them.
class metadata_document {
public:
    metadata_document();
    metadata_document(metadata_document&&) noexcept;
    metadata_document& operator=(metadata_document&&) noexcept;
    ~metadata_document();

    // Parses UTF-8 XML. A root other than "talvora", or bytes that are not XML, give an
    // empty document: nothing is raised, the result just has no properties. Only XML the
    // library could not hold safely is refused, before it is parsed: beyond
    // metadata_limit, or with a document type (check_metadata_limits).
    static metadata_document open(std::span<std::uint8_t const> bytes);

    // Appends a property element and returns its position among properties().
    std::size_t add_property(std::wstring const& id, std::wstring const& name);
    // Replaces the text of the property at `position` and sets its domain.
    void set_value(std::size_t position, std::wstring const& value, std::wstring const& domain);

    // The "property" elements that have an id and a name, in document order.
    std::vector<metadata_property> properties() const;

    octet_buffer save() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace talvora::data
