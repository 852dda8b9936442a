/*
 * Handles are indices into `entries_`. Removing a property only marks its entry, so every handle
 * stays valid and is never reused. `document` walks the entries in insertion order and skips the
 * marked ones.
 */
#include "talvora/gui/metadata_composition.hpp"

#include <algorithm>

namespace talvora::gui {

metadata_composition::handle metadata_composition::add(data::metadata_property_kind const& kind) {
    entries_.push_back({&kind, {}});
    // The handle is the entry's position, which stays stable because entries are never erased.
    return entries_.size() - 1;
}

void metadata_composition::set_text(handle property, std::wstring text) {
    // `at` throws `std::out_of_range` for an unknown handle. A removed entry can still receive
    // text, but that text is never written into the document.
    entries_.at(property).text = std::move(text);
}

void metadata_composition::remove(handle property) {
    entries_.at(property).removed = true;
}

bool metadata_composition::empty() const noexcept {
    // `all_of` over no entries is true, so a fresh composition counts as empty.
    return std::ranges::all_of(entries_, &entry::removed);
}

data::metadata_document metadata_composition::document() const {
    data::metadata_document document;
    for (auto const& property : entries_) {
        if (property.removed)
            continue;
        // The kind is held by pointer, so the kind it refers to must outlive the composition.
        auto const position = document.add_property(std::wstring{property.kind->id},
                                                    std::wstring{property.kind->name});
        document.set_value(position, property.text, std::wstring{property.kind->domain});
    }
    return document;
}

} // namespace talvora::gui
