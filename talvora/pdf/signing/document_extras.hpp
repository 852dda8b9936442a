#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"

#include <string>
#include <vector>

namespace talvora::pdf::signing {

// What the update carries over from the file besides the reader's facts, so that the
// rewritten catalog, page and information dictionary keep what the file had: each text is
// a run of "/Key value " entries, or of array items as they stand.
struct document_extras {
    std::string catalog_entries;          // the catalog's, without /Type, /AcroForm and /Version
    std::string version = "1.5";          // the catalog's /Version, at least 1.5
    std::string acroform_entries;         // the form's, without /Fields and /SigFlags
    std::string fields;                   // the form's fields
    std::vector<std::string> field_names; // the names (/T, UTF-8) of the form's fields
    std::string page_entries;             // the first page's, without /Type and /Annots
    std::string annotations;              // the first page's annotations
    std::string info_entries; // the information dictionary's, without /Producer, /ModDate
    bool has_creation_date = false;
};

// Reads the extras of the file in `source` whose facts are `basis`, resolving an indirect
// form, field array, annotation array or information dictionary through the cross-reference
// data. A file without a catalog or a page raises "The PDF file is damaged".
document_extras read_document_extras(byte_source const& source, pdf_update_basis const& basis);

} // namespace talvora::pdf::signing
