#include "talvora/gui/metadata_property_texts.hpp"

#include "talvora/localisation/translate.hpp"

#include <algorithm>

namespace talvora::gui {
namespace {

// The list names are message 103 under the entry of the kind's position, the captions
// message 107 under the kind's caption entry.
constexpr int property_list_number = 103;
constexpr int property_caption_number = 107;

} // namespace

std::wstring property_list_name(data::metadata_property_kind const& kind) {
    auto const position = &kind - data::metadata_property_kinds.data();
    return localisation::translate(property_list_number, static_cast<int>(position), kind.name);
}

std::wstring property_caption(data::metadata_property_kind const& kind) {
    return localisation::translate(property_caption_number, kind.caption_entry, kind.name);
}

data::metadata_property_kind const* kind_of(data::metadata_property const& property) {
    auto const found = std::ranges::find(data::metadata_property_kinds, property.id,
                                         &data::metadata_property_kind::id);
    return found == data::metadata_property_kinds.end() ? nullptr : &*found;
}

bool is_long_text(data::metadata_property_kind const& kind) {
    return kind.id == data::metadata_property_kinds.front().id;
}

} // namespace talvora::gui
