/*
 * Lays out the bytes of an incremental update that rewrites the catalog, the information
 * dictionary and the first page, and adds a signature widget and a signature dictionary.
 * number_objects assigns object numbers, each *_object function renders one object, and
 * build_update concatenates them while recording each object's absolute offset, counted from the
 * original file size. The update is split at the signature's /Contents so the caller can insert
 * the placeholder there. Everything after it, including /ByteRange and the cross-reference
 * section, is computed from the placeholder's length before any signature exists.
 */
#include "talvora/pdf/signing/update_layout.hpp"

#include "talvora/pdf/signing/dictionary_entries.hpp"
#include "talvora/pdf/signing/signature_field_name.hpp"
#include "talvora/version.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

namespace talvora::pdf::signing {
namespace {

// Every line ends with a space and a newline, two bytes that the recorded offsets include.
constexpr std::string_view eol = " \n";
// The /ByteRange field has a fixed width, so its length does not depend on the digits of its
// numbers.
constexpr std::size_t byte_range_width = 64;
constexpr std::string_view producer = "Talvora PDF Signer";

#if defined(__linux__)
constexpr std::string_view operating_system = "/Linux";
#else
constexpr std::string_view operating_system = "/Unix";
#endif

// The objects of the update, numbered and placed as it is written.
struct update_objects {
    object_id root;
    object_id info;
    object_id page;
    object_id annotation;
    object_id signature;
    std::uint32_t size = 0;
};

update_objects number_objects(pdf_update_basis const& basis) {
    update_objects objects;
    objects.root = basis.root_object;
    objects.info = basis.info_object;
    objects.page = basis.page_object;
    auto next = static_cast<std::int32_t>(basis.next_object_number);
    auto const generation = static_cast<std::int32_t>(basis.next_generation);
    // When the basis has no information object (the default id), a new one takes the next free
    // number ahead of the annotation.
    if (objects.info == object_id{}) {
        objects.info = {next++, generation};
    }
    objects.annotation = {next++, generation};
    // The signature object always has generation 0, while the new info and annotation objects take
    // next_generation.
    objects.signature = {next++, 0};
    // One past the highest number used, as /Size expects. For example, next_object_number 12 with
    // an existing info object gives annotation 12, signature 13 and size 14.
    objects.size = static_cast<std::uint32_t>(next);
    return objects;
}

std::string object_header(object_id id) {
    return std::to_string(id.number) + " " + std::to_string(id.generation) + " obj" +
           std::string{eol};
}

std::string object_body_end() {
    return std::string{eol} + "endobj" + std::string{eol};
}

std::string catalog_object(update_inputs const& in, update_objects const& objects) {
    return object_header(objects.root) + "<</Type/Catalog " + in.extras.catalog_entries +
           "/Version/" + in.extras.version + " /AcroForm<<" + in.extras.acroform_entries +
           "/SigFlags 3/Fields[" + in.extras.fields + reference_text(objects.annotation) + "]>>>>" +
           object_body_end();
}

std::string info_object(update_inputs const& in, update_objects const& objects) {
    std::string dictionary = "<<" + in.extras.info_entries + "/Producer (" + std::string{producer} +
                             " \\(" + std::string{talvora::version} + "\\))";
    // A /CreationDate carried over in info_entries is kept; without one, the signing date is used.
    if (!in.extras.has_creation_date) {
        dictionary += "/CreationDate (" + in.date + ")";
    }
    return object_header(objects.info) + dictionary + "/ModDate (" + in.date + ")>>" +
           object_body_end();
}

std::string page_object(update_inputs const& in, update_objects const& objects) {
    return object_header(objects.page) + "<</Type/Page " + in.extras.page_entries + "/Annots[" +
           in.extras.annotations + reference_text(objects.annotation) + "]>>" + object_body_end();
}

std::string annotation_object(update_inputs const& in, update_objects const& objects) {
    return object_header(objects.annotation) + "<</Type/Annot/Subtype/Widget/Rect [0 0 0 0]/P " +
           reference_text(objects.page) + "/FT/Sig/F 4/T (" +
           escaped_literal(signature_field_name(in.extras.field_names)) + ")/V " +
           reference_text(objects.signature) + ">>" + object_body_end();
}

std::string byte_range_field(std::uint64_t b1, std::uint64_t b2, std::uint64_t b3) {
    std::string const text = "/ByteRange [0 " + std::to_string(b1) + " " + std::to_string(b2) +
                             " " + std::to_string(b3) + "] ";
    // Left-pads with spaces to byte_range_width bytes. Offsets are fixed before the numbers are
    // known, so the field must keep that width whatever its digits.
    return std::string(byte_range_width - text.size(), ' ') + text;
}

std::string signature_rest(update_inputs const& in) {
    std::string const date = "/Date (" + in.date + ")";
    return "/Location (" + escaped_literal(in.texts.location) + ")/Reason (" +
           escaped_literal(in.texts.reason) + ")/ContactInfo (" +
           escaped_literal(in.texts.contact_info) + ")/M (" + in.date + ")" +
           "/Prop_Build<</Filter <</R 131102" + date + "/Name/Exchange-Pro>>" +
           "/PubSec<</NonEFontNoWarn true/R 131102" + date + ">>" + "/App<</TrustedMode true/OS[" +
           std::string{operating_system} + "]/R 524544>>>>/Type/Sig>>" + object_body_end();
}

// Offsets of the update's objects in the signed file, by object.
struct placed_object {
    object_id id;
    std::uint64_t offset;
};

// With the two-byte eol, each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit
// generation, a space and "n".
std::string table_entry(placed_object const& object) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010llu %05d n",
                  static_cast<unsigned long long>(object.offset), object.id.generation);
    return entry + std::string{eol};
}

std::string subsection(std::vector<placed_object> const& run) {
    std::string text =
        std::to_string(run.front().id.number) + " " + std::to_string(run.size()) + std::string{eol};
    for (auto const& object : run) {
        text += table_entry(object);
    }
    return text;
}

std::string cross_reference_table(std::vector<placed_object> const& placed,
                                  update_objects const& objects, update_inputs const& in,
                                  std::uint64_t xref_offset) {
    // placed holds the objects in the order build_update places them: root, info, page,
    // annotation, signature.
    auto const& [root, info, page, annotation, signature] =
        std::tie(placed[0], placed[1], placed[2], placed[3], placed[4]);
    std::string text = "xref" + std::string{eol};
    // Root and info share one subsection when their numbers are consecutive; numbers 1 and 2 give
    // "1 2" followed by two entries.
    if (info.id.number == root.id.number + 1) {
        text += subsection({root, info});
    } else {
        text += subsection({root}) + subsection({info});
    }
    // The page stands alone, while the annotation and the signature always have consecutive
    // numbers from number_objects.
    text += subsection({page}) + subsection({annotation, signature});
    return text + "trailer" + std::string{eol} + "<<" + std::string{eol} + "/Size " +
           std::to_string(objects.size) + std::string{eol} + "/Prev " +
           std::to_string(in.basis.previous_xref_offset) + std::string{eol} + "/Root " +
           reference_text(objects.root) + std::string{eol} + "/Info " +
           reference_text(objects.info) + std::string{eol} + ">>" + std::string{eol} + "startxref" +
           std::string{eol} + std::to_string(xref_offset) + std::string{eol} + "%%EOF" +
           std::string{eol};
}

// A cross-reference stream (uncompressed, /W [1 4 2]) that lists the update's objects and
// itself, for files whose cross-reference data lies in streams.
std::string cross_reference_stream(std::vector<placed_object> placed, update_objects const& objects,
                                   update_inputs const& in, std::uint64_t xref_offset) {
    // The stream object takes number objects.size, so its /Size is one more than the table
    // trailer's.
    object_id const self{static_cast<std::int32_t>(objects.size), 0};
    placed.push_back({self, xref_offset});
    // Sorted by number so that /Index lists each object as a run of one, in ascending order.
    std::ranges::sort(placed, {}, [](placed_object const& p) { return p.id.number; });
    std::string index;
    std::string rows;
    for (auto const& object : placed) {
        index += std::to_string(object.id.number) + " 1 ";
        // Each row is type 1 (in use), a 4-byte big-endian offset and a 2-byte big-endian
        // generation, matching /W [1 4 2]; offset 70000 becomes 00 01 11 70.
        rows += '\x01';
        for (int shift = 24; shift >= 0; shift -= 8) {
            rows += static_cast<char>((object.offset >> shift) & 0xFF);
        }
        rows += static_cast<char>((object.id.generation >> 8) & 0xFF);
        rows += static_cast<char>(object.id.generation & 0xFF);
    }
    return object_header(self) + "<</Type/XRef/Size " + std::to_string(objects.size + 1) +
           "/Prev " + std::to_string(in.basis.previous_xref_offset) + "/Root " +
           reference_text(objects.root) + "/Info " + reference_text(objects.info) +
           "/W [1 4 2]/Index [" + index + "]/Length " + std::to_string(rows.size()) + ">>" +
           std::string{eol} + "stream\n" + rows + "\nendstream" + object_body_end() + "startxref" +
           std::string{eol} + std::to_string(xref_offset) + std::string{eol} + "%%EOF" +
           std::string{eol};
}

} // namespace

std::string escaped_literal(std::string_view text) {
    std::string escaped;
    for (char const c : text) {
        // Only backslash and parentheses are escaped; every other byte, including UTF-8 sequences,
        // passes through unchanged.
        if (c == '\\' || c == '(' || c == ')') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

update_parts build_update(update_inputs const& in, std::uint32_t placeholder_length) {
    update_objects const objects = number_objects(in.basis);
    std::uint64_t const start = in.file_size;
    update_parts parts;
    std::vector<placed_object> placed;
    auto place = [&](object_id id, std::string const& text) {
        placed.push_back({id, start + parts.head.size()});
        parts.head += text;
    };
    // The update begins with an eol so its first object starts on a fresh line after the file's
    // last byte.
    parts.head = std::string{eol};
    place(objects.root, catalog_object(in, objects));
    place(objects.info, info_object(in, objects));
    place(objects.page, page_object(in, objects));
    place(objects.annotation, annotation_object(in, objects));
    place(objects.signature, object_header(objects.signature) +
                                 "<</SubFilter/adbe.pkcs7.detached/Filter/Adobe.PPKMS/Contents");

    // b1 is the length of the first signed range, from the file's start to just before the
    // placeholder; b2 is where the second range starts, just after the placeholder's closing
    // bracket.
    std::uint64_t const b1 = start + parts.head.size();
    std::uint64_t const b2 = b1 + placeholder_length;
    std::string const rest = signature_rest(in);
    // The cross-reference section follows the placeholder, the /ByteRange field and the rest of
    // the signature dictionary, so its offset is known before the signature is.
    std::uint64_t const xref_offset = b2 + byte_range_width + rest.size();
    std::string const sections = in.basis.last_section_form == cross_reference_form::stream
                                     ? cross_reference_stream(placed, objects, in, xref_offset)
                                     : cross_reference_table(placed, objects, in, xref_offset);
    // Length of the second signed range, from after the placeholder to the end. For example, a
    // 1000-byte file, a 900-byte head and a 16384-byte placeholder give b1 1900 and b2 18284.
    std::uint64_t const b3 = byte_range_width + rest.size() + sections.size();
    parts.tail = byte_range_field(b1, b2, b3) + rest + sections;
    return parts;
}

} // namespace talvora::pdf::signing
