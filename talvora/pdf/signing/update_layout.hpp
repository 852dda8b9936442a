#pragma once

#include "talvora/pdf/pdf_update_basis.hpp"
#include "talvora/pdf/signing/document_extras.hpp"

#include <cstdint>
#include <string>

namespace talvora::pdf::signing {

// The texts of a signature dictionary, UTF-8.
struct signature_texts {
    std::string location;
    std::string reason;
    std::string contact_info;
};

// Everything an update is laid out from.
struct update_inputs {
    pdf_update_basis basis;
    document_extras extras;
    std::uint64_t file_size = 0;
    std::string date; // see pdf_date
    signature_texts texts;
};

// An update around its signature: `head` ends with "/Contents", the placeholder of
// `placeholder_length` bytes goes between, `tail` starts with the 64-byte /ByteRange field.
struct update_parts {
    std::string head;
    std::string tail;
};

// Lays out the incremental update: the catalog with the signature form merged into any
// existing one, the information dictionary, the first page with the widget added to its
// annotations, the widget, the signature dictionary, and a cross-reference table (or a
// cross-reference stream when the file's last section is one) with its trailer.
update_parts build_update(update_inputs const& inputs, std::uint32_t placeholder_length);

// The text as the contents of a PDF literal string: backslash and parentheses escaped.
std::string escaped_literal(std::string_view text);

} // namespace talvora::pdf::signing
