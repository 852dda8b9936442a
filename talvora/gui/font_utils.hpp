#pragma once

#include <string_view>

#include <wx/font.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace talvora::gui {

// The font the painted widgets write with.
class font_utils {
public:
    // The desktop's default GUI font.
    static wxFont default_gui_font();

    // The height of one line of text in `font` as `window` lays it out, in pixels.
    static int line_height(wxWindow const& window, wxFont const& font);

    // The size `text` takes in `font` in `window`.
    static wxSize text_size(wxWindow const& window, wxFont const& font, std::wstring_view text);
};

} // namespace talvora::gui
