#pragma once

#include "talvora/data/metadata_document.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace talvora::gui {

// The metadata a user composes before signing or hashing: properties added, edited and
// removed in any order; the document holds the ones still there, in the order they were
// added.
class metadata_composition {
public:
    using handle = std::size_t;

    handle add(data::metadata_property_kind const& kind);
    void set_text(handle property, std::wstring text);
    void remove(handle property);

    bool empty() const noexcept;
    data::metadata_document document() const;

private:
    struct entry {
        data::metadata_property_kind const* kind;
        std::wstring text;
        bool removed = false;
    };
    std::vector<entry> entries_;
};

} // namespace talvora::gui
