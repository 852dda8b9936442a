/*
 * Paints one list row at a time. The geometry comes from `layout_row`, fed with the row's nearness
 * and with metrics taken once in the constructor: the icon size from the cache and the line height
 * of the default GUI font. `row_height` and `paint` share that layout, so the height the list
 * reserves matches what is painted. A row is painted in layers: the window-coloured background,
 * the optional tinted box, the icon and its two overlays, then the text block centred vertically.
 * Overlay pictures are cached by name in `overlays_`, so the image store is asked once per name.
 */
#include "talvora/gui/item_row_painter.hpp"

#include "talvora/gui/color_utils.hpp"
#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/font_utils.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/item_row_lines.hpp"
#include "talvora/gui/item_row_overlays.hpp"

#include <cmath>
#include <memory>

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/window.h>

namespace talvora::gui {
namespace {

// Divides the scaled icon height to give the height of the box's upper band in `paint_box`.
constexpr double golden_ratio = 1.618;
constexpr double corner_radius = 4.0;

// How strongly a row's box takes the highlight colour; none for rows far from the current
// one that are not selected.
std::optional<double> box_tint(row_nearness nearness, bool selected) {
    // The current row is always 0.8. A selected row is 0.8 at any nearness. An unselected
    // neighbour gets 0.35 and an unselected near row gets 0.15.
    switch (nearness) {
    case row_nearness::current:
        return 0.8;
    case row_nearness::neighbour:
        return selected ? 0.8 : 0.35;
    case row_nearness::near:
        return selected ? 0.8 : 0.15;
    case row_nearness::far:
        break;
    }
    // Far rows, and any value outside the listed enumerators, end here: 0.8 when selected,
    // otherwise no box.
    return selected ? std::optional{0.8} : std::nullopt;
}

wxColour system_colour(wxSystemColour which) {
    return wxSystemSettings::GetColour(which);
}

// A picture the image store does not have is left out.
void draw_if_present(wxDC& dc, wxBitmap const& picture, wxPoint position) {
    if (picture.IsOk())
        dc.DrawBitmap(picture, position, true);
}

} // namespace

// The metrics are fixed for the painter's lifetime, so later changes to the font or icon size do
// not alter row heights.
item_row_painter::item_row_painter(wxWindow const& list, image_store const& images,
                                   file_icon_cache& icons)
    : list_{list}, images_{images}, icons_{icons},
      metrics_{icons.icon_size().GetWidth(), icons.icon_size().GetHeight(),
               font_utils::line_height(list, font_utils::default_gui_font())} {}

// Uses the same layout as `paint`, so the list's row heights agree with the painted content.
int item_row_painter::row_height(std::size_t row, std::optional<std::size_t> current) const {
    return layout_row(nearness(row, current), metrics_).height;
}

void item_row_painter::paint(wxDC& dc, wxRect const& area, item_row const& item,
                             row_nearness nearness, bool selected) {
    auto const layout = layout_row(nearness, metrics_);
    // A transparent pen gives the background rectangle no outline. The background is drawn first,
    // so whatever the area held before is covered.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush{system_colour(wxSYS_COLOUR_WINDOW)});
    dc.DrawRectangle(area);
    if (auto const tint = box_tint(nearness, selected))
        paint_box(dc, area, layout, *tint);

    auto const origin = area.GetTopLeft();
    // Layout offsets are relative to the row's top-left corner, so they are added to `origin`.
    draw_if_present(dc, icons_.icon_for(item.path), origin + wxPoint{layout.icon.x, layout.icon.y});
    // With null results the overlay functions pick their "unknown" pictures.
    draw_if_present(dc, overlay(signature_overlay(item.results)),
                    origin + wxPoint{layout.signature_overlay.x, layout.signature_overlay.y});
    draw_if_present(dc, overlay(timestamp_overlay(item.results)),
                    origin + wxPoint{layout.timestamp_overlay.x, layout.timestamp_overlay.y});

    dc.SetFont(font_utils::default_gui_font());
    dc.SetTextForeground(
        system_colour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    auto lines = item_row_lines(item.results, nearness);
    // The file name goes first, above the evidence lines for this nearness.
    lines.insert(lines.begin(), item.path.filename().wstring());
    int const block_height = static_cast<int>(lines.size()) * metrics_.line_height;
    // Centres the text block. For example, a 60 px row with three 16 px lines gives a 48 px block,
    // so the first line starts 6 px below the top. A block taller than the row starts above the
    // area.
    int y = origin.y + (layout.height - block_height) / 2;
    for (auto const& line : lines) {
        dc.DrawText(wxString{line}, origin.x + layout.text_x, y);
        y += metrics_.line_height;
    }
}

// A rounded box in the highlight colour blended with the window colour by `tint`: a lighter
// upper band as high as the scaled icon divided by the golden ratio over a deeper lower one.
void item_row_painter::paint_box(wxDC& dc, wxRect const& area, row_layout const& layout,
                                 double tint) const {
    // Paths and gradients need a graphics context. If one cannot be made, the box is skipped and
    // only the plain background remains.
    std::unique_ptr<wxGraphicsContext> const context{wxGraphicsContext::CreateFromUnknownDC(dc)};
    if (!context)
        return;
    auto const window = system_colour(wxSYS_COLOUR_WINDOW);
    auto const base = color_utils::blend(system_colour(wxSYS_COLOUR_HIGHLIGHT), window, tint);
    // Each shade blends `base` further with the window colour by the given share.
    auto const shade = [&](double share) { return color_utils::blend(base, window, share); };

    // Inset by one pixel on every side, so the stroked outline stays inside `area`.
    wxRect2DDouble const box{area.x + 1.0, area.y + 1.0, area.width - 2.0, area.height - 2.0};
    // Clamped to the box height. For example, a 32 px icon at scale 1.5 gives 48 / 1.618 ≈ 29.7
    // px.
    double const band = std::min(box.m_height, metrics_.icon_height * layout.scale / golden_ratio);
    auto path = context->CreatePath();
    path.AddRoundedRectangle(box.m_x, box.m_y, box.m_width, box.m_height, corner_radius);
    context->PushState();
    context->SetPen(wxPen{base});
    context->SetBrush(
        context->CreateLinearGradientBrush(0, box.m_y, 0, box.m_y + band, shade(0.6), shade(0.85)));
    // The first fill covers the whole rounded path with the upper gradient. The clip then limits
    // the second fill to the part below the band, so the rounded corners stay intact in both
    // parts.
    context->FillPath(path);
    context->Clip(box.m_x, box.m_y + band, box.m_width, box.m_height - band);
    context->SetBrush(context->CreateLinearGradientBrush(
        0, box.m_y + band, 0, box.m_y + box.m_height, shade(0.55), shade(0.8)));
    context->FillPath(path);
    // The clip is cleared before stroking, so the outline runs around the whole box. `PopState`
    // then restores the pen and brush.
    context->ResetClip();
    context->StrokePath(path);
    context->PopState();
}

// The transparent comparator `std::less<>` lets a `wstring_view` be looked up without building a
// string. Whatever the store returns is cached, and map nodes do not move on insertion, so the
// returned reference stays valid.
wxBitmap const& item_row_painter::overlay(std::wstring_view name) {
    if (auto const found = overlays_.find(name); found != overlays_.end())
        return found->second;
    return overlays_.emplace(std::wstring{name}, images_.get(name)).first->second;
}

} // namespace talvora::gui
