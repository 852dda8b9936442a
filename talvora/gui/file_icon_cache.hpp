#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

namespace talvora::gui {

// The icons of files by their type, as the desktop shows them: the file's extension gives
// its MIME type (the shared MIME database), the type the icon the icon theme draws for it;
// a file of no known type gets the theme's plain-file icon. Each type is looked up once.
class file_icon_cache {
public:
    // Icons of the desktop's icon size.
    file_icon_cache();
    explicit file_icon_cache(wxSize icon_size);

    wxBitmap const& icon_for(std::filesystem::path const& file);

    wxSize icon_size() const noexcept { return icon_size_; }

private:
    wxBitmap load_icon(std::wstring const& extension) const;

    wxSize icon_size_;
    std::map<std::wstring, wxBitmap> by_extension_;
};

} // namespace talvora::gui
