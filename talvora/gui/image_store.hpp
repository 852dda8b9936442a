#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

namespace talvora::gui {

// Supplies every picture of the windowed programs by name ("exit", "talvora",
// "ovl_sig_ok", ...). The picture named N is the entry "images/N.png" of the first image
// archive that holds one that decodes as PNG: "talvora.tvares", then "talvora.zip", in each
// folder where plug-ins are searched, folder by folder; else the file "images/N.png" under
// the current folder, in any format the toolkit reads. Entry names use "/", the separator of
// the zip format.
class image_store {
public:
    // Searches the plug-in search folders.
    image_store();
    explicit image_store(std::vector<std::filesystem::path> folders);

    // The picture, or an empty bitmap (not IsOk()) when there is none: callers then leave
    // out what it would have shown.
    wxBitmap get(std::wstring_view name) const;

    // The picture as an image (an empty one when there is none); needs no display.
    wxImage load(std::wstring_view name) const;

private:
    std::vector<std::filesystem::path> folders_;
};

} // namespace talvora::gui
