#pragma once

#include "talvora/gui/item_row_geometry.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxDC;
class wxWindow;

namespace talvora::pki {
struct file_verification_results;
}

namespace talvora::gui {

class file_icon_cache;
class image_store;

// What one row of the item list shows: the listed file and what its verification found
// (null while it has not been verified).
struct item_row {
    std::filesystem::path path;
    pki::file_verification_results const* results = nullptr;
};

// Sizes and paints the rows of the item list in the list window's colours and font: the
// rows near the current one larger and in rounded boxes tinted with the highlight colour,
// the file's icon with the overlays of its signature and timestamp state, its name and,
// for the current row and its neighbours, what its evidence holds.
class item_row_painter {
public:
    item_row_painter(wxWindow const& list, image_store const& images, file_icon_cache& icons);

    row_metrics const& metrics() const noexcept { return metrics_; }

    int row_height(std::size_t row, std::optional<std::size_t> current) const;

    // Paints the row into `area` of `dc` (the row's full rectangle).
    void paint(wxDC& dc, wxRect const& area, item_row const& item, row_nearness nearness,
               bool selected);

private:
    void paint_box(wxDC& dc, wxRect const& area, row_layout const& layout, double tint) const;
    wxBitmap const& overlay(std::wstring_view name);

    wxWindow const& list_;
    image_store const& images_;
    file_icon_cache& icons_;
    row_metrics metrics_;
    std::map<std::wstring, wxBitmap, std::less<>> overlays_;
};

} // namespace talvora::gui
