#pragma once

#include "talvora/gui/aero_glass_panel.hpp"
#include "talvora/gui/label_text_entries.hpp"

#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/timer.h>

namespace talvora::gui {

// A label whose texts glow and fade: a new text appears at once while the one it replaces
// fades away; after a while the newest text fades too. Assistive technologies read the
// newest text.
class aero_glass_label : public aero_glass_panel {
public:
    // How often the texts fade a step.
    static constexpr int tick_milliseconds = 40;

    aero_glass_label(wxWindow* parent, wxPoint const& position, wxSize const& size);

    // Shows `text`; `identifier` names the text so its rendering is made once and reused.
    void set_text(int identifier, std::wstring const& text);

    void draw_content(wxDC& dc, wxPoint origin, int width, int height) override;

    label_text_entries const& entries() const noexcept { return entries_; }

    // One step of the fade, as the animation timer makes it.
    void animate();

private:
    // The text drawn in the label's colour on transparent pixels, and its glow.
    struct rendered_text {
        wxBitmap text;
        wxBitmap glow;
    };

    class text_animator : public wxTimer {
    public:
        explicit text_animator(aero_glass_label& label) : label_{label} {}
        void Notify() override { label_.animate(); }

    private:
        aero_glass_label& label_;
    };

    rendered_text const& rendering_of(label_text_entry const& entry);

    label_text_entries entries_;
    std::map<int, rendered_text> renderings_;
    text_animator animator_{*this};
};

} // namespace talvora::gui
