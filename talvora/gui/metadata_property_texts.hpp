#pragma once

#include "talvora/data/metadata_document.hpp"

#include <string>

namespace talvora::gui {

// How a kind of metadata property is named in the user's language: in the list of kinds to
// add, and as the caption of a property's field. The document keeps the English names.
std::wstring property_list_name(data::metadata_property_kind const& kind);
std::wstring property_caption(data::metadata_property_kind const& kind);

// The kind of a stored property; nullptr for a kind this program does not know.
data::metadata_property_kind const* kind_of(data::metadata_property const& property);

// Whether the kind's text is long enough to need several lines (the text note).
bool is_long_text(data::metadata_property_kind const& kind);

} // namespace talvora::gui
