/*
 * Gathers, for the signing code, what a document already holds. That is the entries of the
 * catalog, its /AcroForm, the first page and the /Info dictionary as text, minus the keys each
 * reader leaves out. It also takes the text of the /Fields and /Annots arrays, the fields' names
 * and the greatest /Version. The catalog and page texts come from the basis. The objects they
 * refer to are read through one extras_reader, which reads the cross-reference data again from the
 * basis's previous_xref_offset.
 */
#include "talvora/pdf/signing/document_extras.hpp"

#include "talvora/pdf/cross_reference.hpp"
#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/object_reader.hpp"
#include "talvora/pdf/signing/dictionary_entries.hpp"
#include "talvora/pdf/text_string.hpp"

namespace talvora::pdf::signing {
namespace {

constexpr localisation::catalogue_message no_catalog{localisation::uncatalogued,
                                                     L"The file has no document catalog."};
constexpr localisation::catalogue_message no_page{localisation::uncatalogued,
                                                  L"The file has no page."};
constexpr localisation::catalogue_message not_an_array{
    localisation::uncatalogued, L"The object is not an array where one is required."};
constexpr localisation::catalogue_message not_a_dictionary{
    localisation::uncatalogued, L"The object is not a dictionary where one is required."};

class extras_reader {
public:
    // xref_ is declared before objects_, so it is built before the object reader that is given it.
    extras_reader(byte_source const& source, pdf_update_basis const& basis)
        : source_{source}, xref_{source, basis.previous_xref_offset}, objects_{source, xref_} {}

    pdf_value resolve(pdf_value const& value) {
        return value.kind == pdf_value::type::reference ? objects_.read(value.reference) : value;
    }

    // The text of an indirect object's value.
    std::string value_text(object_id id) {
        // An object in an object stream has no header there, so its text is the stream's slice.
        // One in the file is read with its "N G obj" header, which the parser steps over. The
        // window's base is the object's start, so offsets in errors are file offsets.
        located_object const found = objects_.locate(id);
        if (found.object_stream_data) {
            return found.object_stream_data->substr(found.begin, found.end - found.begin);
        }
        std::string const text = source_.read_range(found.begin, found.end - found.begin);
        object_parser parser{text, found.begin};
        parser.object_header();
        return text.substr(parser.position());
    }

    // The entries of a dictionary given by reference, or directly as `direct`, its text.
    std::vector<dictionary_entry> entries_of(pdf_value const& value, std::string const& direct) {
        if (value.kind == pdf_value::type::reference) {
            return dictionary_entries(value_text(value.reference));
        }
        if (value.kind != pdf_value::type::dictionary) {
            raise_damaged_object(not_a_dictionary, {});
        }
        return dictionary_entries(direct);
    }

    // The items of an array given by reference, or directly as `direct`, its text: the text
    // between its brackets as it stands, followed by a space, so that direct items are kept
    // as well as references.
    std::string items_of(pdf_value const& value, std::string const& direct) {
        // Checked on the resolved value, so a reference to an array passes. The text then runs
        // from the first [ to the last ], so nested arrays stay whole: "[5 0 R [1 2]]" gives "5 0
        // R [1 2] ".
        if (resolve(value).kind != pdf_value::type::array) {
            raise_damaged_object(not_an_array, value.reference);
        }
        std::string const text =
            value.kind == pdf_value::type::reference ? value_text(value.reference) : direct;
        auto const open = text.find('[');
        auto const close = text.rfind(']');
        return text.substr(open + 1, close - open - 1) + " ";
    }

    // The names of the fields that `fields` (an array, or a reference to one) lists; a field
    // that is no dictionary or has no name, or a reference to no object (null), adds none.
    std::vector<std::string> names_of(pdf_value const& fields) {
        std::vector<std::string> names;
        for (auto const& item : resolve(fields).items) {
            // A reference whose object number is 0, absent from the cross-reference data or marked
            // free is skipped without being read.
            if (item.kind == pdf_value::type::reference && !present(item.reference)) {
                continue;
            }
            pdf_value const field = resolve(item);
            pdf_value const* const name =
                field.kind == pdf_value::type::dictionary ? field.find("T") : nullptr;
            if (name != nullptr && name->kind == pdf_value::type::string) {
                names.push_back(text_string_utf8(name->text));
            }
        }
        return names;
    }

private:
    bool present(object_id id) const {
        auto const entry = id.number > 0 ? xref_.find(id.number) : std::nullopt;
        return entry && entry->where != xref_entry::place::free;
    }

    byte_source const& source_;
    cross_reference xref_;
    object_reader objects_;
};

// The value part of an entry's text. Searching from offset 1 skips the key's slash, so "/AcroForm
// <<...>>" gives " <<...>>" and "/Annots[...]" gives "[...]".
std::string value_of(std::string const& entry_text) {
    return entry_text.substr(entry_text.find_first_of(" \t\r\n/<[(", 1));
}

void read_catalog(extras_reader& reader, pdf_update_basis const& basis, document_extras& extras) {
    auto const entries = dictionary_entries(basis.catalog_dictionary);
    extras.catalog_entries = entries_text(entries, {"Type", "AcroForm", "Version"});
    for (auto const& entry : entries) {
        // Versions are compared as strings, so /Version /1.7 replaces a version of "1.4" but never
        // a greater one.
        if (entry.key == "Version" && entry.value.kind == pdf_value::type::name &&
            entry.value.text > extras.version) {
            extras.version = entry.value.text;
        } else if (entry.key == "AcroForm") {
            auto const form = reader.entries_of(entry.value, value_of(entry.text));
            extras.acroform_entries = entries_text(form, {"Fields", "SigFlags"});
            for (auto const& form_entry : form) {
                if (form_entry.key == "Fields") {
                    extras.fields = reader.items_of(form_entry.value, value_of(form_entry.text));
                    extras.field_names = reader.names_of(form_entry.value);
                }
            }
        }
    }
}

void read_page(extras_reader& reader, pdf_update_basis const& basis, document_extras& extras) {
    auto const entries = dictionary_entries(basis.page_dictionary);
    extras.page_entries = entries_text(entries, {"Type", "Annots"});
    for (auto const& entry : entries) {
        if (entry.key == "Annots") {
            extras.annotations = reader.items_of(entry.value, value_of(entry.text));
        }
    }
}

void read_info(extras_reader& reader, pdf_update_basis const& basis, document_extras& extras) {
    if (basis.info_object == object_id{}) {
        return;
    }
    pdf_value reference;
    reference.kind = pdf_value::type::reference;
    reference.reference = basis.info_object;
    // A reference value is built so the Info dictionary is read through entries_of like any
    // indirect dictionary; the empty direct text is then never used.
    auto const entries = reader.entries_of(reference, {});
    extras.info_entries = entries_text(entries, {"Producer", "ModDate"});
    for (auto const& entry : entries) {
        extras.has_creation_date = extras.has_creation_date || entry.key == "CreationDate";
    }
}

} // namespace

document_extras read_document_extras(byte_source const& source, pdf_update_basis const& basis) {
    // Both a catalog and a page must be known before any object is read; with no offset to point
    // at, the damage is raised at 0.
    if (basis.root_object == object_id{} || basis.catalog_dictionary.empty()) {
        raise_damaged(no_catalog, 0);
    }
    if (basis.page_object == object_id{} || basis.page_dictionary.empty()) {
        raise_damaged(no_page, 0);
    }
    extras_reader reader{source, basis};
    document_extras extras;
    // The three readers share one reader and so one cross-reference reading, and each fills only
    // its own members of extras.
    read_catalog(reader, basis, extras);
    read_page(reader, basis, extras);
    read_info(reader, basis, extras);
    return extras;
}

} // namespace talvora::pdf::signing
