#pragma once

#include "talvora/gui/progress/progress_model.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class wxWindow;

namespace talvora::gui {

class progress_dialog;

// A progress dialog for the life of this object, with the thread that animates its gauge.
// Made and ended on the main thread, which also shows the model's state in the dialog
// (every few milliseconds, by a timer); the work and the animation thread only change the
// model. While it lives, the parent's top-level window is disabled, so no second run can
// start; at the end the gauge runs to its end (for at most 1.413 s), the dialog goes and
// the window is enabled again and, if it was active before, activated.
class progress_dialog_thread {
public:
    progress_dialog_thread(wxWindow* parent, std::wstring const& title, wxBitmap const& icon,
                           std::size_t count, bool animate, std::function<void()> on_cancel,
                           std::wstring cancelling_caption = {});
    progress_dialog_thread(progress_dialog_thread const&) = delete;
    progress_dialog_thread& operator=(progress_dialog_thread const&) = delete;
    ~progress_dialog_thread();

    progress_model& model() noexcept { return model_; }
    progress_dialog& dialog() const noexcept { return *dialog_; }

private:
    void animate(std::stop_token const& stop);
    // Moves the bar on to its end, for at most 1.413 s.
    void catch_up(std::function<void()> const& after_each_step);

    wxWeakRef<wxWindow> top_level_;
    bool was_active_ = false;
    progress_model model_;
    progress_dialog* dialog_ = nullptr;
    wxTimer refresher_;
    std::atomic<bool> animation_over_ = false;
    std::jthread animation_; // last: it stops before the members it uses go
};

} // namespace talvora::gui
