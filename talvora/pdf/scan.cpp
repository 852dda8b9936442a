/*
 * Finds the facts an incremental update needs by two routes and keeps one only when the other
 * bears it out. The single-pass scan gives a basis and a startxref. From that offset the
 * cross-reference data is read, its trailer checked and the catalog located. The page tree is then
 * walked depth first to its first page, and the document scanner rebuilds that page's text and the
 * catalog's. read_update_basis compares the two bases with same_facts.
 */
#include "talvora/pdf/scan.hpp"

#include "talvora/pdf/cross_reference.hpp"
#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/document_scanner.hpp"
#include "talvora/pdf/file_source.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/object_reader.hpp"
#include "talvora/pdf/single_pass_scan.hpp"

#include <limits>
#include <set>
#include <vector>

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message no_startxref{
    localisation::uncatalogued, L"No startxref pointing to a cross-reference section"};
constexpr localisation::catalogue_message bad_root{
    localisation::uncatalogued, L"A trailer without a /Root reference or a positive /Size"};
constexpr localisation::catalogue_message bad_info{localisation::uncatalogued,
                                                   L"An /Info entry that is not a reference"};
constexpr localisation::catalogue_message beyond_size{
    localisation::uncatalogued, L"An object numbered at or above the trailer's /Size"};
constexpr localisation::catalogue_message not_a_catalog{
    localisation::uncatalogued, L"The /Root object is not a dictionary of /Type /Catalog"};
constexpr localisation::catalogue_message bad_page_tree{
    localisation::uncatalogued,
    L"A page tree node that is not a dictionary of /Type /Pages with /Kids or of /Type /Page"};
constexpr localisation::catalogue_message page_tree_loop{
    localisation::uncatalogued, L"The page tree refers back to a node it came through"};
constexpr localisation::catalogue_message no_pages{localisation::uncatalogued,
                                                   L"The document has no page"};
constexpr localisation::catalogue_message uncapturable{
    localisation::uncatalogued,
    L"A catalog or page dictionary too large to rebuild, or with /Type not written plainly"};

// The text of a catalog or page, rebuilt by the document scanner over the object's text.
std::string captured(byte_source const& file, located_object const& object, bool catalog) {
    // For an object kept in an object stream, begin and end are offsets into that stream's data,
    // so the scanner must run over a memory source of it rather than over the file. The optional
    // keeps that source alive while `text` refers to it.
    std::optional<memory_source> stream_data;
    if (object.object_stream_data) {
        stream_data.emplace(
            std::span{reinterpret_cast<std::uint8_t const*>(object.object_stream_data->data()),
                      object.object_stream_data->size()});
    }
    byte_source const& text = stream_data ? static_cast<byte_source const&>(*stream_data) : file;
    parsing::document_scanner scanner{text, object.id};
    scan_range(text, object.begin, object.end, scanner);
    // A catalog comes from the scanner's catalog for this object number, and a page from its basis
    // only if it found a page. Either one missing leaves the text empty, which is damage.
    std::string rebuilt = catalog ? scanner.catalog(object.id).value_or(std::string{})
                                  : (scanner.page_found() ? scanner.basis().page_dictionary : "");
    if (rebuilt.empty()) {
        raise_damaged_object(uncapturable, object.id);
    }
    return rebuilt;
}

// The /Kids of a /Pages node, each one required to be a reference. An empty array gives an empty
// list, which the walk in first_page pops at once.
std::vector<object_id> kids_of(pdf_value const& node, object_id id) {
    pdf_value const* const kids = node.find("Kids");
    if (kids == nullptr || kids->kind != pdf_value::type::array) {
        raise_damaged_object(bad_page_tree, id);
    }
    std::vector<object_id> references;
    for (auto const& kid : kids->items) {
        if (kid.kind != pdf_value::type::reference) {
            raise_damaged_object(bad_page_tree, id);
        }
        references.push_back(kid.reference);
    }
    return references;
}

// The first page as a viewer numbers pages: depth first, kids in order.
object_id first_page(object_reader& objects, pdf_value const& catalog, object_id root) {
    pdf_value const* const pages = catalog.find("Pages");
    if (pages == nullptr || pages->kind != pdf_value::type::reference) {
        raise_damaged_object(bad_page_tree, root);
    }
    // `path` is a stack of kid lists, each with the index of the next kid to visit. It starts as a
    // one-item list holding the /Pages reference, so the root node is read and checked like any
    // other. Example: root 2 with /Kids [3 0 R 4 0 R], where 3 is /Pages with empty /Kids and 4 is
    // a /Page. Node 2 pushes [3,4], 3 pushes [] which is popped, and 4 is returned.
    std::vector<std::pair<std::vector<object_id>, std::size_t>> path{{{pages->reference}, 0}};
    // Every node read so far. A node reached a second time, by any route, raises page_tree_loop,
    // which also ends the walk on a cyclic tree.
    std::set<object_id> seen;
    while (!path.empty()) {
        auto& [kids, next] = path.back();
        if (next == kids.size()) {
            path.pop_back();
            continue;
        }
        // The index moves on before the node is read, so after a subtree's list is popped the walk
        // resumes at the next sibling.
        object_id const id = kids[next++];
        if (!seen.insert(id).second) {
            raise_damaged_object(page_tree_loop, id);
        }
        if (seen.size() > limits.page_tree_nodes || path.size() > limits.object_nesting) {
            raise_damaged_object(bad_page_tree, id);
        }
        pdf_value const node = objects.read(id);
        pdf_value const* const type = node.find("Type");
        if (node.kind != pdf_value::type::dictionary || type == nullptr) {
            raise_damaged_object(bad_page_tree, id);
        }
        if (type->is_name("Page")) {
            return id;
        }
        if (!type->is_name("Pages")) {
            raise_damaged_object(bad_page_tree, id);
        }
        path.emplace_back(kids_of(node, id), 0);
    }
    raise_damaged_object(no_pages, root);
}

struct trailer_facts {
    object_id root;
    object_id info;
    std::uint32_t size = 0;
};

// /Root must be a reference, and /Size an integer from 1 to the largest int32 so that the uint32
// cast keeps its value. /Info is optional but must be a reference when present. Damage is placed
// at the startxref offset.
trailer_facts facts_of(pdf_value const& trailer, std::uint64_t startxref) {
    pdf_value const* const root = trailer.find("Root");
    pdf_value const* const size = trailer.find("Size");
    pdf_value const* const info = trailer.find("Info");
    if (root == nullptr || root->kind != pdf_value::type::reference || size == nullptr ||
        !size->as_integer() || *size->as_integer() <= 0 ||
        *size->as_integer() > std::numeric_limits<std::int32_t>::max()) {
        raise_damaged(bad_root, startxref);
    }
    if (info != nullptr && info->kind != pdf_value::type::reference) {
        raise_damaged(bad_info, startxref);
    }
    trailer_facts facts{root->reference, info ? info->reference : object_id{},
                        static_cast<std::uint32_t>(*size->as_integer())};
    // Object numbers run from 0 to /Size - 1: with /Size 12, /Root 12 0 R is refused and /Root 11
    // 0 R accepted.
    if (static_cast<std::uint32_t>(facts.root.number) >= facts.size ||
        static_cast<std::uint32_t>(facts.info.number) >= facts.size) {
        raise_damaged(beyond_size, startxref);
    }
    return facts;
}

struct cross_reference_reading {
    pdf_update_basis basis;
    bool uses_streams = false;
};

cross_reference_reading read_through_cross_reference(byte_source const& source,
                                                     std::uint32_t startxref) {
    // A startxref of zero is taken as none found, and the damage is placed at the file's size.
    if (startxref == 0) {
        raise_damaged(no_startxref, source.size());
    }
    cross_reference const xref{source, startxref};
    if (xref.encrypted()) {
        raise_encrypted();
    }
    trailer_facts const facts = facts_of(xref.trailer(), startxref);
    object_reader objects{source, xref};
    located_object const catalog = objects.locate(facts.root);
    pdf_value const* const type = catalog.value.find("Type");
    if (catalog.value.kind != pdf_value::type::dictionary || type == nullptr ||
        !type->is_name("Catalog")) {
        raise_damaged_object(not_a_catalog, facts.root);
    }
    object_id const page = first_page(objects, catalog.value, facts.root);
    if (static_cast<std::uint32_t>(page.number) >= facts.size) {
        raise_damaged_object(beyond_size, page);
    }

    cross_reference_reading reading;
    pdf_update_basis& basis = reading.basis;
    basis.catalog_dictionary = captured(source, catalog, true);
    basis.root_object = facts.root;
    basis.info_object = facts.info;
    basis.page_object = page;
    basis.page_dictionary = captured(source, objects.locate(page), false);
    // Objects the update adds are numbered from /Size up.
    basis.next_object_number = facts.size;
    basis.next_generation = 0;
    basis.previous_xref_offset = startxref;
    basis.found_by = fact_source::cross_reference_sections;
    basis.last_section_form = xref.last_form();
    reading.uses_streams = xref.uses_streams();
    return reading;
}

// Compares the facts an update is built on. next_generation, found_by and last_section_form are
// left out; read_update_basis sets the last two itself when it keeps the scanned basis.
bool same_facts(pdf_update_basis const& a, pdf_update_basis const& b) {
    return a.catalog_dictionary == b.catalog_dictionary && a.root_object == b.root_object &&
           a.info_object == b.info_object && a.page_object == b.page_object &&
           a.page_dictionary == b.page_dictionary && a.next_object_number == b.next_object_number &&
           a.previous_xref_offset == b.previous_xref_offset;
}

} // namespace

pdf_update_basis read_update_basis(byte_source const& source) {
    // The scan runs first because its startxref is where the cross-reference reading begins. The
    // reading runs every time, so a file damaged in its cross-reference data raises even when the
    // scan succeeded.
    pdf_update_basis scanned = scan_single_pass(source);
    cross_reference_reading read =
        read_through_cross_reference(source, scanned.previous_xref_offset);
    // Example: a classic-table file whose scan rebuilt the same catalog and page text, object
    // numbers, /Size and startxref returns the scan's basis. One differing octet in the page text
    // returns the reading's basis instead.
    if (!read.uses_streams && same_facts(scanned, read.basis)) {
        scanned.found_by = fact_source::single_pass_scan;
        scanned.last_section_form = cross_reference_form::table;
        return scanned;
    }
    return read.basis;
}

pdf_update_basis scan(std::filesystem::path const& path) {
    file_source const source{path};
    return read_update_basis(source);
}

} // namespace talvora::pdf
