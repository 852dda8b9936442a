#include "talvora/gui/font_utils.hpp"

#include <wx/settings.h>
#include <wx/window.h>

namespace talvora::gui {

wxFont font_utils::default_gui_font() {
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

int font_utils::line_height(wxWindow const& window, wxFont const& font) {
    // Letters that reach above and below the line give the full height.
    return text_size(window, font, L"Ágy").GetHeight();
}

wxSize font_utils::text_size(wxWindow const& window, wxFont const& font, std::wstring_view text) {
    int width = 0;
    int height = 0;
    window.GetTextExtent(wxString{text.data(), text.size()}, &width, &height, nullptr, nullptr,
                         &font);
    return {width, height};
}

} // namespace talvora::gui
