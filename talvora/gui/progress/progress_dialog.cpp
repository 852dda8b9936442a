/*
 * Builds the progress window and copies a progress_model's view into its controls. show_progress
 * is the one place that reads the model, and it is called during construction, after a cancel and
 * by the owner whenever the display should refresh. Both the Cancel button and the close box route
 * to cancel. cancel marks the model, disables the button, refreshes the display and then calls the
 * optional on_cancel callback.
 */
#include "talvora/gui/progress/progress_dialog.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/aero_icon_panel.hpp"
#include "talvora/gui/aero_progress_panel.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
constexpr catalogue_message file_icon_description{localisation::uncatalogued,
                                                  L"Icon of the current file"};
constexpr catalogue_message busy_description{localisation::uncatalogued, L"Working"};
constexpr catalogue_message progress_gauge_name{localisation::uncatalogued, L"Progress"};

constexpr int panel_size = 96;
constexpr int icon_size = 64;

} // namespace

// The gauge's maximum is the model's range narrowed to int; show_progress narrows each position
// the same way.
dlg_gauge::dlg_gauge(wxWindow* parent, long range)
    : wxGauge{parent,          wxID_ANY,        static_cast<int>(range), wxDefaultPosition,
              wxSize{300, 25}, wxGA_HORIZONTAL, wxDefaultValidator,      L"gauge"} {}

// The style has a caption, a system menu and a close box but no resize border, so the fitted size
// stays.
progress_dialog::progress_dialog(wxWindow* parent, std::wstring const& title, wxBitmap const& icon,
                                 progress_model& model, std::function<void()> on_cancel,
                                 std::wstring cancelling_caption)
    : wxDialog{parent,        wxID_ANY,
               title,         wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               L"dialog"},
      model_{model}, on_cancel_{std::move(on_cancel)},
      cancelling_caption_{std::move(cancelling_caption)}, icons_{wxSize{icon_size, icon_size}} {
    // The view is read here only for the gauge's range; the texts and pictures are filled in by
    // show_progress.
    auto const view = model_.view();
    label_ = new aero_glass_label{this, wxDefaultPosition, wxSize{400, 40}};
    icon_ = new aero_icon_panel{this, wxDefaultPosition, wxSize{panel_size, panel_size},
                                localisation::translate(file_icon_description)};
    spinner_ =
        new aero_progress_panel{this, panel_size, icon, localisation::translate(busy_description)};
    gauge_ = new dlg_gauge{this, view.range};
    set_accessible_name(*gauge_, localisation::translate(progress_gauge_name));
    progress_ = new wxStaticText{this, wxID_ANY, wxEmptyString};
    file_ = new wxStaticText{this, wxID_ANY, wxEmptyString};
    elapsed_ = new wxStaticText{this, wxID_ANY, wxEmptyString};
    remaining_ = new wxStaticText{this, wxID_ANY, wxEmptyString};
    total_ = new wxStaticText{this, wxID_ANY, wxEmptyString};
    // wxID_CANCEL gives the button the stock Cancel label.
    cancel_ = new wxButton{this, wxID_CANCEL};

    auto* const pictures = new wxBoxSizer{wxHORIZONTAL};
    pictures->Add(icon_, 0, wxALL, 4);
    pictures->AddStretchSpacer();
    pictures->Add(spinner_, 0, wxALL, 4);
    auto* const texts = new wxBoxSizer{wxVERTICAL};
    for (auto* const text : {progress_, file_, elapsed_, remaining_, total_})
        texts->Add(text, 0, wxEXPAND | wxBOTTOM, 2);
    auto* const column = new wxBoxSizer{wxVERTICAL};
    column->Add(label_, 0, wxEXPAND | wxALL, 8);
    column->Add(pictures, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(gauge_, 0, wxEXPAND | wxALL, 8);
    column->Add(texts, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(cancel_, 0, wxALIGN_RIGHT | wxALL, 8);
    // Filling the texts before SetSizerAndFit lets the window fit their first contents rather than
    // empty labels.
    show_progress();
    SetSizerAndFit(column);
    CentreOnParent();

    cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    // Without Skip the default close handling does not run, so the close box only cancels and the
    // window stays until its owner removes it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
}

// The model is marked cancelled, with the caption, before the refresh, so that the refresh shows
// the caption at once. Disabling the button keeps a second press from cancelling again.
void progress_dialog::cancel() {
    model_.cancel(cancelling_caption_);
    cancel_->Disable();
    show_progress();
    if (on_cancel_)
        on_cancel_();
}

// Labels are set only when they change, which avoids needless relayout and redraws on frequent
// refreshes.
void progress_dialog::set_text(wxStaticText& text, std::wstring const& content) {
    if (text.GetLabel().ToStdWstring() != content)
        text.SetLabel(content);
}

std::wstring progress_dialog::current_file() const {
    return file_->GetLabel().ToStdWstring();
}

void progress_dialog::show_progress() {
    auto const view = model_.view();
    // Each part is updated only on a change. The glass label gets a fresh identifier with each new
    // text. The icon is looked up in the cache only for a non-empty file that differs from the
    // last. The spinner advances one frame per change in the model's step count, however many
    // steps passed.
    if (view.label != label_text_) {
        label_text_ = view.label;
        label_->set_text(++label_identifier_, label_text_);
    }
    if (!view.file.empty() && view.file != icon_file_) {
        icon_file_ = view.file;
        icon_->set_bitmap(icons_.icon_for(icon_file_));
    }
    if (view.spinner_steps != spinner_steps_) {
        spinner_steps_ = view.spinner_steps;
        spinner_->advance();
    }
    gauge_->SetValue(static_cast<int>(view.gauge));
    set_text(*progress_, view.progress_line);
    set_text(*file_, view.file_name);
    set_text(*elapsed_, view.elapsed);
    set_text(*remaining_, view.remaining);
    set_text(*total_, view.total);
    // Update repaints at once instead of waiting for the event loop, which matters while the main
    // thread is busy.
    Update();
}

} // namespace talvora::gui
