/*
 * Draws the label's texts as cached bitmaps: each text in the foreground colour and a blurred glow
 * in the background colour, both made from a white-on-black mask. label_text_entries holds the
 * texts and their opacities. A timer calls animate, which moves the fade one step, drops bitmaps
 * of texts that are gone and stops once no text is left. On each paint, every entry is drawn
 * centred vertically, glow first and text on top.
 */
#include "talvora/gui/aero_glass_label.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/font_utils.hpp"

#include <algorithm>
#include <memory>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

namespace talvora::gui {
namespace {

// Caps the blank border around a rendered text, which is also the glow's blur radius.
constexpr int largest_margin = 8;

// `text` as a picture: `colour` where the text is, transparent elsewhere, with `margin`
// pixels of room on each side.
wxImage text_picture(wxString const& text, wxFont const& font, wxColour const& colour,
                     wxSize text_size, int margin) {
    // Each side gets margin pixels of room so the blur has space to spread; the canvas is cleared
    // to black and the text drawn white on it.
    wxBitmap canvas{text_size.GetWidth() + 2 * margin, text_size.GetHeight() + 2 * margin, 24};
    {
        wxMemoryDC dc{canvas};
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, margin, margin);
    }
    // The white of the drawn text, anti-aliased edges included, becomes the opacity.
    wxImage picture = canvas.ConvertToImage();
    picture.InitAlpha();
    auto const pixels = static_cast<std::size_t>(picture.GetWidth()) *
                        static_cast<std::size_t>(picture.GetHeight());
    unsigned char* const rgb = picture.GetData();
    unsigned char* const alpha = picture.GetAlpha();
    for (std::size_t index = 0; index < pixels; ++index) {
        // The text is white on black, so any one channel measures coverage: 255 inside a glyph, 0
        // outside, values in between at anti-aliased edges. That value becomes the alpha, and all
        // three colour channels are then overwritten with the flat colour.
        alpha[index] = rgb[3 * index];
        rgb[3 * index] = colour.Red();
        rgb[3 * index + 1] = colour.Green();
        rgb[3 * index + 2] = colour.Blue();
    }
    return picture;
}

void draw_with_opacity(wxGraphicsContext& context, wxBitmap const& picture, double x, double y,
                       double opacity) {
    context.BeginLayer(opacity);
    context.DrawBitmap(picture, x, y, picture.GetWidth(), picture.GetHeight());
    context.EndLayer();
}

} // namespace

aero_glass_label::aero_glass_label(wxWindow* parent, wxPoint const& position, wxSize const& size)
    : aero_glass_panel{parent, position, size, true} {
    set_accessible_name(*this, {}, accessible_role::label);
}

void aero_glass_label::set_text(int identifier, std::wstring const& text) {
    // When set_text reports false, nothing is re-rendered, renamed or restarted.
    if (!entries_.set_text(identifier, text))
        return;
    renderings_.erase(identifier); // the identifier may now name another text
    set_accessible_name(*this, text, accessible_role::label);
    // The timer is started only when it is idle, so repeated texts do not restart its interval.
    if (!animator_.IsRunning())
        animator_.Start(tick_milliseconds);
    Refresh();
}

void aero_glass_label::animate() {
    entries_.tick();
    // The timer stops once no entries remain, but the refresh below still runs so the last faded
    // frame is painted away.
    if (entries_.entries().empty())
        animator_.Stop();
    // Drops every cached rendering whose identifier no longer belongs to an entry, so the cache
    // holds only bitmaps of texts still on show.
    std::erase_if(renderings_, [this](auto const& rendering) {
        return std::ranges::none_of(entries_.entries(), [&rendering](auto const& entry) {
            return entry.identifier == rendering.first;
        });
    });
    Refresh();
}

aero_glass_label::rendered_text const&
aero_glass_label::rendering_of(label_text_entry const& entry) {
    if (auto const found = renderings_.find(entry.identifier); found != renderings_.end())
        return found->second;
    auto const font = font_utils::default_gui_font();
    auto const size = font_utils::text_size(*this, font, entry.text);
    // The margin is half the room left above and below the text, limited to 0..8. A client height
    // of 30 with text 14 high gives 8; height 20 gives 3; text taller than the client gives a
    // negative value and so 0.
    int const margin =
        std::clamp((GetClientSize().GetHeight() - size.GetHeight()) / 2, 0, largest_margin);
    wxString const text{entry.text};
    auto const picture = text_picture(text, font, GetForegroundColour(), size, margin);
    auto glow = text_picture(text, font, GetBackgroundColour(), size, margin);
    // With no margin there is no room to spread a glow, so the unblurred picture is used.
    if (margin > 0)
        glow = glow.Blur(margin);
    return renderings_.emplace(entry.identifier, rendered_text{wxBitmap{picture}, wxBitmap{glow}})
        .first->second;
}

void aero_glass_label::draw_content(wxDC& dc, wxPoint origin, int, int height) {
    std::unique_ptr<wxGraphicsContext> const context{wxGraphicsContext::CreateFromUnknownDC(dc)};
    // Without a graphics context, layers with opacity cannot be drawn, so the panel shows only its
    // background.
    if (!context)
        return;
    for (auto const& entry : entries_.entries()) {
        auto const& rendering = rendering_of(entry);
        // The opacity is kept within 0..1 before it is used for a layer.
        double const opacity = std::clamp(entry.opacity, 0.0, 1.0);
        // The rendered bitmap's height includes its margins, so this centres the padded picture
        // and with it the text.
        double const y = origin.y + (height - rendering.text.GetHeight()) / 2.0;
        draw_with_opacity(*context, rendering.glow, origin.x, y, opacity);
        // The text uses the square of the opacity, so it fades faster than its glow: at 0.5 the
        // glow is drawn at 0.5 and the text at 0.25.
        draw_with_opacity(*context, rendering.text, origin.x, y, opacity * opacity);
    }
}

} // namespace talvora::gui
