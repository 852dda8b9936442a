/*
 * Ties a progress_dialog to a progress_model for one scoped run. The constructor disables the
 * parent's top-level window, shows the dialog and starts a refresh timer, and it can start a
 * thread that steps the model's animation. The destructor finishes the model, lets the bar catch
 * up, then deletes the dialog and restores the window. animation_over_ is the only flag passed
 * from the animation thread to the main thread.
 */
#include "talvora/gui/progress/progress_dialog_thread.hpp"

#include "talvora/gui/progress/dispatching_wait.hpp"
#include "talvora/gui/progress/progress_dialog.hpp"

#include <chrono>

#include <wx/toplevel.h>
#include <wx/utils.h>

namespace talvora::gui {
namespace {

// About 33 refreshes a second.
constexpr auto refresh_interval_ms = 30;
constexpr auto animation_tick = std::chrono::milliseconds{1};
constexpr auto longest_catch_up = std::chrono::milliseconds{1413};

} // namespace

progress_dialog_thread::progress_dialog_thread(wxWindow* parent, std::wstring const& title,
                                               wxBitmap const& icon, std::size_t count,
                                               bool animate, std::function<void()> on_cancel,
                                               std::wstring cancelling_caption)
    : model_{count, progress_clock::now()} {
    // A null parent leaves top_level_ empty, so nothing is disabled now or re-enabled at the end.
    if (parent) {
        auto* const top = wxGetTopLevelParent(parent);
        top_level_ = top;
        if (auto* const frame = dynamic_cast<wxTopLevelWindow*>(top))
            was_active_ = frame->IsActive();
        top->Disable();
    }
    dialog_ = new progress_dialog{
        parent, title, icon, model_, std::move(on_cancel), std::move(cancelling_caption)};
    dialog_->Show();
    refresher_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { dialog_->show_progress(); });
    refresher_.Start(refresh_interval_ms);
    // A gauge with many items hardly moves between two of them: no animation then.
    if (animate && count < static_cast<std::size_t>(dialog_->GetSize().GetWidth() / 2))
        animation_ = std::jthread{[this](std::stop_token stop) { this->animate(stop); }};
}

// animation_over_ is set only after catch_up returns, so the main thread, waiting on it, joins a
// thread that has finished its work.
void progress_dialog_thread::animate(std::stop_token const& stop) {
    while (!stop.stop_requested() && !model_.animation_over()) {
        model_.animate();
        std::this_thread::sleep_for(animation_tick);
    }
    catch_up({});
    animation_over_ = true;
}

// Stops early on cancel, when the bar reaches its end, or after longest_catch_up, so a slow bar
// cannot hold up the end of a run.
void progress_dialog_thread::catch_up(std::function<void()> const& after_each_step) {
    auto const start = progress_clock::now();
    while (!model_.cancelled() && !model_.at_end() &&
           progress_clock::now() - start <= longest_catch_up) {
        model_.animate();
        if (after_each_step)
            after_each_step();
        std::this_thread::sleep_for(animation_tick);
    }
}

progress_dialog_thread::~progress_dialog_thread() {
    model_.finish();
    if (animation_.joinable()) {
        // The main thread keeps dispatching events while the animation thread catches up, so the
        // timer still repaints the dialog; a plain join would freeze it.
        wait_dispatching([this] { return animation_over_.load(); });
        animation_.join();
    } else {
        // Without a thread the main thread moves the bar itself and repaints after each step,
        // since the timer cannot fire while this loop runs.
        catch_up([this] { dialog_->show_progress(); });
    }
    // The timer stops before the dialog is deleted, so its handler never reaches a deleted dialog.
    refresher_.Stop();
    dialog_->Hide();
    delete dialog_; // not from one of its own handlers: the work that showed it has ended
    // top_level_ is a weak reference, so a window destroyed in the meantime reads as null and is
    // skipped.
    if (top_level_) {
        top_level_->Enable();
        if (was_active_)
            top_level_->Raise();
    }
}

} // namespace talvora::gui
