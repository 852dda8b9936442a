#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace talvora::pdf {

// An object's number and generation; 0/0 means the object was not found.
struct object_id {
    std::int32_t number = 0;
    std::int32_t generation = 0;

    auto operator<=>(object_id const&) const = default;
};

// How the facts of a pdf_update_basis were found.
enum class fact_source : std::uint8_t {
    // The single forward scan over the file: a file with classic cross-reference tables,
    // whose scan agrees with what its cross-reference sections say.
    single_pass_scan,
    // The cross-reference sections from startxref, their /Prev chain and the objects they
    // point to (cross-reference streams, object streams, or a scan that disagreed).
    cross_reference_sections,
};

// The form of the file's last cross-reference section: an update appended to the file
// continues in the same form.
enum class cross_reference_form : std::uint8_t { table, stream };

// What an incremental update of a PDF file must know about the file.
struct pdf_update_basis {
    // The catalog's dictionary, rebuilt from /Type on, without its closing ">>".
    std::string catalog_dictionary;
    object_id root_object;
    object_id info_object;
    // The first page, and its dictionary rebuilt like the catalog's.
    object_id page_object;
    std::string page_dictionary;
    std::uint32_t next_object_number = 0;
    std::uint32_t next_generation = 0;
    std::uint32_t previous_xref_offset = 0;

    fact_source found_by = fact_source::single_pass_scan;
    cross_reference_form last_section_form = cross_reference_form::table;
};

} // namespace talvora::pdf
