#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"
#include "talvora/pdf/pdf_value.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvora::pdf {

// Where the cross-reference data puts an object.
struct xref_entry {
    enum class place : std::uint8_t { free, in_file, in_object_stream };
    place where = place::free;
    // In the file: the byte offset; in an object stream: that stream's object number.
    std::uint64_t offset = 0;
    // In the file: the generation; in an object stream: the object's index in it.
    std::uint32_t generation = 0;
};

// The cross-reference sections of a file, newest first: the one startxref points to, then
// those its /Prev chain names. A table section of a hybrid file carries the stream its
// /XRefStm names. Entries are looked up on demand; only the section directories and the
// decoded cross-reference streams are kept.
class cross_reference {
public:
    cross_reference(byte_source const& source, std::uint64_t startxref);

    // The newest entry for `number`, or nothing when no section lists it.
    std::optional<xref_entry> find(std::int32_t number) const;
    // The newest section's trailer (or cross-reference stream) dictionary.
    pdf_value const& trailer() const { return sections_.front().dictionary; }
    cross_reference_form last_form() const { return sections_.front().form; }
    // True when any section is a stream or names one with /XRefStm.
    bool uses_streams() const;
    // True when any section's dictionary has /Encrypt.
    bool encrypted() const;

private:
    struct table_subsection {
        std::int64_t first = 0;
        std::int64_t count = 0;
        std::uint64_t entries = 0;
        std::uint64_t width = 20;
    };
    struct stream_entries {
        std::array<std::size_t, 3> widths{};
        std::vector<std::pair<std::int64_t, std::int64_t>> index;
        std::string rows;
        std::uint64_t offset = 0;
    };
    struct section {
        cross_reference_form form = cross_reference_form::table;
        pdf_value dictionary;
        std::vector<table_subsection> table;
        std::optional<stream_entries> stream;
    };

    section read_section(std::uint64_t offset) const;
    section read_table_section(std::uint64_t offset) const;
    section read_stream_section(std::uint64_t offset) const;
    table_subsection read_subsection_width(table_subsection subsection) const;
    std::optional<xref_entry> find_in(section const& in, std::int32_t number) const;
    std::optional<xref_entry> find_in_table(table_subsection const& in, std::int32_t number) const;
    static std::optional<xref_entry> find_in_stream(stream_entries const& in, std::int32_t number);

    byte_source const& source_;
    std::vector<section> sections_;
};

} // namespace talvora::pdf
