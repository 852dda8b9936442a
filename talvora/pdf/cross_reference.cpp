/*
 * Reads the chain of cross-reference sections of a PDF file and answers where an object lies. The
 * constructor reads the section at the given offset, then each one its /Prev names, keeping them
 * in the order read. A section is a classic table, a stream, or a table with an /XRefStm stream.
 * Tables are kept only as subsection positions and entry widths, with entries read from the file
 * on each lookup, while stream rows are decoded once. find asks the sections in order and returns
 * the first that lists the number; anything malformed raises through raise_damaged with its
 * offset.
 */
#include "talvora/pdf/cross_reference.hpp"

#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/octet_classes.hpp"
#include "talvora/pdf/parse_window.hpp"
#include "talvora/pdf/stream_decoding.hpp"
#include "talvora/pdf/stream_object.hpp"

#include <limits>
#include <set>

namespace talvora::pdf {
namespace {

using parsing::octet::is_digit;

constexpr localisation::catalogue_message not_a_section{
    localisation::uncatalogued,
    L"startxref, /Prev or /XRefStm points to something that is not a cross-reference section"};
constexpr localisation::catalogue_message prev_loop{
    localisation::uncatalogued, L"The /Prev chain of the cross-reference sections loops"};
constexpr localisation::catalogue_message too_many_sections{
    localisation::uncatalogued, L"More cross-reference sections than the reader follows"};
constexpr localisation::catalogue_message bad_subsection{
    localisation::uncatalogued, L"A cross-reference subsection that does not fit the file"};
constexpr localisation::catalogue_message bad_entry{
    localisation::uncatalogued, L"A cross-reference table entry of the wrong form"};
constexpr localisation::catalogue_message bad_trailer{localisation::uncatalogued,
                                                      L"A trailer that is not a dictionary"};
constexpr localisation::catalogue_message bad_xref_stream{
    localisation::uncatalogued,
    L"A cross-reference stream whose /Type, /W, /Index or /Size is missing or wrong"};
constexpr localisation::catalogue_message short_xref_stream{
    localisation::uncatalogued, L"A cross-reference stream with fewer entries than /Index lists"};

// Object numbers, and sums of first and count, are bounded by the largest 32-bit signed value.
constexpr std::int64_t largest_object_number = std::numeric_limits<std::int32_t>::max();

std::optional<std::uint64_t> offset_under(pdf_value const& dictionary, std::string_view key,
                                          std::uint64_t offset) {
    pdf_value const* const value = dictionary.find(key);
    // A missing key is not damage; a present one that is not a non-negative integer is.
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->kind != pdf_value::type::integer || value->integer < 0) {
        raise_damaged(not_a_section, offset);
    }
    return static_cast<std::uint64_t>(value->integer);
}

std::uint64_t big_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (char const c : bytes) {
        // Big-endian: bytes 0x01 0x02 give 258. Widths are at most 8 bytes, so the value fits.
        value = value << 8 | static_cast<std::uint8_t>(c);
    }
    return value;
}

} // namespace

cross_reference::cross_reference(byte_source const& source, std::uint64_t startxref)
    : source_{source} {
    std::set<std::uint64_t> visited;
    std::optional<std::uint64_t> next = startxref;
    while (next) {
        // An offset met twice means the /Prev chain loops.
        if (!visited.insert(*next).second) {
            raise_damaged(prev_loop, *next);
        }
        // Caps the chain's length at the reader's section limit.
        if (sections_.size() >= limits.sections) {
            raise_damaged(too_many_sections, *next);
        }
        section read = read_section(*next);
        std::uint64_t const at = *next;
        // Each section's /Prev names the next to read; the loop ends at a section without one.
        next = offset_under(read.dictionary, "Prev", at);
        sections_.push_back(std::move(read));
    }
}

bool cross_reference::uses_streams() const {
    for (auto const& each : sections_) {
        if (each.stream) {
            return true;
        }
    }
    return false;
}

bool cross_reference::encrypted() const {
    for (auto const& each : sections_) {
        if (each.dictionary.find("Encrypt") != nullptr) {
            return true;
        }
    }
    return false;
}

cross_reference::section cross_reference::read_section(std::uint64_t offset) const {
    // An offset at or past the file's end cannot hold a section.
    if (offset >= source_.size()) {
        raise_damaged(not_a_section, offset);
    }
    enum class found { table, stream, neither };
    // Only peeks: "xref" starts a table, and an object header starts a stream object.
    found const section_kind = parse_at(source_, offset, [](object_parser& parser) {
        if (parser.keyword("xref")) {
            return found::table;
        }
        return parser.try_object_header() ? found::stream : found::neither;
    });
    if (section_kind == found::neither) {
        raise_damaged(not_a_section, offset);
    }
    return section_kind == found::table ? read_table_section(offset) : read_stream_section(offset);
}

// "xref", subsections of "first count" and their entries, "trailer" and its dictionary.
cross_reference::section cross_reference::read_table_section(std::uint64_t offset) const {
    section read;
    std::uint64_t at = parse_at(source_, offset, [&](object_parser& parser) {
        parser.keyword("xref");
        // Parser positions are relative to offset.
        return offset + parser.position();
    });
    for (;;) {
        table_subsection subsection;
        // Each pass parses at at. It finds either the "trailer" keyword, which moves at past it,
        // or a subsection header "first count" whose entries start after the white space.
        bool const trailer = parse_at(source_, at, [&](object_parser& parser) {
            if (parser.keyword("trailer")) {
                at += parser.position();
                return true;
            }
            subsection.first = parser.unsigned_integer();
            subsection.count = parser.unsigned_integer();
            parser.skip_white_space_and_comments();
            subsection.entries = at + parser.position();
            return false;
        });
        if (trailer) {
            break;
        }
        // Rejects subsections that reach past the largest object number, and bounds how many
        // subsections one table may have.
        if (subsection.first + subsection.count > largest_object_number + 1 ||
            read.table.size() >= limits.sections * 16) {
            raise_damaged(bad_subsection, at);
        }
        subsection = read_subsection_width(subsection);
        // Entries are skipped, not parsed: 3 entries of width 20 starting at 100 put the next
        // header at 160, and a position past the file's end is damage.
        at = subsection.entries + static_cast<std::uint64_t>(subsection.count) * subsection.width;
        if (at > source_.size()) {
            raise_damaged(bad_subsection, subsection.entries);
        }
        read.table.push_back(subsection);
    }
    // The trailer dictionary follows the keyword; its /Prev and /XRefStm lead on.
    read.dictionary = parse_at(source_, at, [](object_parser& parser) { return parser.value(); });
    if (read.dictionary.kind != pdf_value::type::dictionary) {
        raise_damaged(bad_trailer, at);
    }
    if (auto const hybrid = offset_under(read.dictionary, "XRefStm", at)) {
        // A hybrid section takes only the entries of its /XRefStm stream; its dictionary stays the
        // table's trailer.
        read.stream = read_stream_section(*hybrid).stream;
    }
    return read;
}

// Entries are 20 bytes: ten digits, a space, five digits, a space, n or f and a two-byte end
// of line; some writers end them with one byte, making 19.
cross_reference::table_subsection
cross_reference::read_subsection_width(table_subsection subsection) const {
    // An empty subsection has no entry to measure; its width never matters, since count times
    // width is 0.
    if (subsection.count == 0) {
        return subsection;
    }
    std::string const entry = source_.read_range(subsection.entries, 20);
    // Only the separators and the n/f flag are checked here; the digits are checked on lookup.
    bool const layout = entry.size() >= 19 && entry[10] == ' ' && entry[16] == ' ' &&
                        (entry[17] == 'n' || entry[17] == 'f');
    if (!layout) {
        raise_damaged(bad_entry, subsection.entries);
    }
    // A line feed at byte 18, or a carriage return not followed by a line feed, ends the entry at
    // 19 bytes; a space or "\r\n" gives 20.
    bool const one_byte_end =
        entry[18] == '\n' || (entry[18] == '\r' && entry.size() > 19 && entry[19] != '\n');
    subsection.width = one_byte_end ? 19 : 20;
    return subsection;
}

cross_reference::section cross_reference::read_stream_section(std::uint64_t offset) const {
    stream_object const stream = read_stream_object(source_, offset, {});
    pdf_value const& dictionary = stream.dictionary;
    pdf_value const* const type = dictionary.find("Type");
    pdf_value const* const widths = dictionary.find("W");
    pdf_value const* const size = dictionary.find("Size");
    // /Type must be XRef, /W must hold three items and /Size must lie within the object number
    // range.
    if (type == nullptr || !type->is_name("XRef") || widths == nullptr ||
        widths->kind != pdf_value::type::array || widths->items.size() != 3 || size == nullptr ||
        !size->as_integer() || *size->as_integer() < 0 ||
        *size->as_integer() > largest_object_number + 1) {
        raise_damaged(not_a_section, offset);
    }
    section read;
    read.form = cross_reference_form::stream;
    read.dictionary = dictionary;
    stream_entries entries;
    entries.offset = offset;
    for (std::size_t i = 0; i < 3; ++i) {
        auto const width = widths->items[i].as_integer();
        // Each field width is 0 to 8 bytes, so the field fits big_endian's 64 bits.
        if (!width || *width < 0 || *width > 8) {
            raise_damaged(bad_xref_stream, offset);
        }
        entries.widths[i] = static_cast<std::size_t>(*width);
    }
    pdf_value const* const index = dictionary.find("Index");
    if (index == nullptr) {
        // Without /Index the stream lists objects 0 up to /Size.
        entries.index.emplace_back(0, *size->as_integer());
    } else if (index->kind != pdf_value::type::array || index->items.size() % 2 != 0) {
        raise_damaged(bad_xref_stream, offset);
    } else {
        for (std::size_t i = 0; i < index->items.size(); i += 2) {
            auto const first = index->items[i].as_integer();
            auto const count = index->items[i + 1].as_integer();
            if (!first || !count || *first < 0 || *count < 0 ||
                *first + *count > largest_object_number + 1) {
                raise_damaged(bad_xref_stream, offset);
            }
            entries.index.emplace_back(*first, *count);
        }
    }
    // Rows are decoded once here, and find_in_stream then reads them without further checks.
    entries.rows = decode_stream(source_, stream.data_offset, stream.length, dictionary);
    std::uint64_t rows = 0;
    for (auto const& [first, count] : entries.index) {
        rows += static_cast<std::uint64_t>(count);
    }
    std::uint64_t const row_size = entries.widths[0] + entries.widths[1] + entries.widths[2];
    // Ensures every row /Index promises lies in the decoded data; the first comparison bounds the
    // count even when all widths are 0.
    if (rows > entries.rows.size() || rows * row_size > entries.rows.size()) {
        raise_damaged(short_xref_stream, offset);
    }
    read.stream = std::move(entries);
    return read;
}

std::optional<xref_entry> cross_reference::find(std::int32_t number) const {
    // Sections are in the order read, so the first section's entry wins over those reached through
    // /Prev.
    for (auto const& each : sections_) {
        if (auto found = find_in(each, number)) {
            return found;
        }
    }
    return std::nullopt;
}

// In a hybrid section an object the table lists as free may be in the /XRefStm stream.
std::optional<xref_entry> cross_reference::find_in(section const& in, std::int32_t number) const {
    std::optional<xref_entry> listed;
    // Only the first subsection containing the number is read.
    for (auto const& subsection : in.table) {
        if (number >= subsection.first && number < subsection.first + subsection.count) {
            listed = find_in_table(subsection, number);
            break;
        }
    }
    // An in-use table entry answers. A free or missing one lets the hybrid stream answer, and
    // failing that the free entry is returned.
    if (listed && listed->where != xref_entry::place::free) {
        return listed;
    }
    if (in.stream) {
        if (auto streamed = find_in_stream(*in.stream, number)) {
            return streamed;
        }
    }
    return listed;
}

std::optional<xref_entry> cross_reference::find_in_table(table_subsection const& in,
                                                         std::int32_t number) const {
    // Number 12 in a subsection starting at 10, with entries at 500 and width 20, is read at 540.
    std::uint64_t const at = in.entries + static_cast<std::uint64_t>(number - in.first) * in.width;
    std::string const entry = source_.read_range(at, 18);
    // Reads the 18 bytes before the end of line; the ten offset digits and five generation digits
    // are checked one by one.
    bool valid = entry.size() == 18 && entry[10] == ' ' && entry[16] == ' ' &&
                 (entry[17] == 'n' || entry[17] == 'f');
    for (std::size_t i = 0; valid && i < 16; ++i) {
        valid = i == 10 || is_digit(static_cast<std::uint8_t>(entry[i]));
    }
    if (!valid) {
        raise_damaged(bad_entry, at);
    }
    xref_entry found;
    found.where = entry[17] == 'n' ? xref_entry::place::in_file : xref_entry::place::free;
    // The offset is the first ten digits, and the generation is the five after the space.
    found.offset = std::stoull(entry.substr(0, 10));
    found.generation = static_cast<std::uint32_t>(std::stoul(entry.substr(11, 5)));
    return found;
}

std::optional<xref_entry> cross_reference::find_in_stream(stream_entries const& in,
                                                          std::int32_t number) {
    std::uint64_t row = 0;
    for (auto const& [first, count] : in.index) {
        if (number >= first && number < first + count) {
            // row counts the rows of earlier /Index ranges: with /Index [0 5 10 3], object 11 is
            // row 5 + 1 = 6.
            row += static_cast<std::uint64_t>(number - first);
            std::size_t const row_size = in.widths[0] + in.widths[1] + in.widths[2];
            std::string_view const bytes{in.rows.data() + row * row_size, row_size};
            std::uint64_t const type =
                in.widths[0] == 0 ? 1 : big_endian(bytes.substr(0, in.widths[0]));
            std::uint64_t const second = big_endian(bytes.substr(in.widths[0], in.widths[1]));
            // The third field runs from the end of the second to the end of the row.
            std::uint64_t const third = big_endian(bytes.substr(in.widths[0] + in.widths[1]));
            xref_entry found;
            // Type 1 gives file offset and generation; for type 2, which PDF defines as an object
            // stream number and index, the same two fields carry those. Any other type returns a
            // default entry.
            if (type == 1 || type == 2) {
                found.where =
                    type == 1 ? xref_entry::place::in_file : xref_entry::place::in_object_stream;
                found.offset = second;
                // Clamped to the 32-bit range of a generation.
                found.generation = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(third, std::numeric_limits<std::uint32_t>::max()));
            }
            return found;
        }
        row += static_cast<std::uint64_t>(count);
    }
    return std::nullopt;
}

} // namespace talvora::pdf
