#pragma once

#include "talvora/text/utf.hpp"

#include <filesystem>

#include <wx/string.h>

namespace talvora::gui {

// Paths as the toolkit's text (dialogs, the command line, the hand-over between starts):
// their bytes read as UTF-8, and back.
inline wxString path_text(std::filesystem::path const& path) {
    return wxString{text::utf8_to_wide_lenient(path.native())};
}

inline std::filesystem::path path_from_text(wxString const& text) {
    return text::wide_to_utf8_lenient(text.ToStdWstring());
}

} // namespace talvora::gui
