#pragma once

#include <wx/colour.h>

namespace talvora::gui {

// Colour arithmetic of the painted widgets.
class color_utils {
public:
    // `first` weighted by `weight` (0 to 1) and `second` by 1 - weight, channel by channel;
    // the alpha channels blend the same way.
    static wxColour blend(wxColour const& first, wxColour const& second, double weight);
};

} // namespace talvora::gui
