#pragma once

#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/progress/progress_model.hpp"

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/gauge.h>

class wxButton;
class wxStaticText;

namespace talvora::gui {

class aero_glass_label;
class aero_icon_panel;
class aero_progress_panel;

// The progress gauge of a run of items.
class dlg_gauge : public wxGauge {
public:
    dlg_gauge(wxWindow* parent, long range);
};

// The progress of a run of items: the name and icon of the current file, a busy animation,
// the gauge, the share done and the elapsed, remaining and total times, and a Cancel
// button. Shows what a progress_model holds; Cancel (or the close box) marks the model
// cancelled, puts `cancelling_caption` (when not empty) in place of the file name while the
// current item finishes, and calls `on_cancel`, which tells the running work to stop.
class progress_dialog : public wxDialog {
public:
    progress_dialog(wxWindow* parent, std::wstring const& title, wxBitmap const& icon,
                    progress_model& model, std::function<void()> on_cancel,
                    std::wstring cancelling_caption = {});

    // Shows the model's state now.
    void show_progress();

    wxButton& cancel_button() const noexcept { return *cancel_; }
    dlg_gauge& gauge() const noexcept { return *gauge_; }
    std::wstring current_file() const;
    aero_glass_label& label() const noexcept { return *label_; }

private:
    void cancel();
    void set_text(wxStaticText& text, std::wstring const& content);

    progress_model& model_;
    std::function<void()> on_cancel_;
    std::wstring cancelling_caption_;
    file_icon_cache icons_;
    aero_glass_label* label_ = nullptr;
    aero_icon_panel* icon_ = nullptr;
    aero_progress_panel* spinner_ = nullptr;
    wxStaticText* progress_ = nullptr;
    wxStaticText* file_ = nullptr;
    wxStaticText* elapsed_ = nullptr;
    wxStaticText* remaining_ = nullptr;
    wxStaticText* total_ = nullptr;
    dlg_gauge* gauge_ = nullptr;
    wxButton* cancel_ = nullptr;
    std::wstring label_text_;
    int label_identifier_ = 0;
    std::filesystem::path icon_file_;
    unsigned long spinner_steps_ = 0;
};

} // namespace talvora::gui
