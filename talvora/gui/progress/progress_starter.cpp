/*
 * Shows the progress of a run through a dialog that appears only once the run proves long enough.
 * The dialog thread is made lazily by dialog() on the main thread, and shown() returns null until
 * then. before() and after() report an item only when the dialog already exists or
 * progress_due_before / progress_due_after say it is due. Reports go to the dialog's
 * progress_model, whose update() result tells the worker whether the user cancelled.
 */
#include "talvora/gui/progress/progress_starter.hpp"

#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/progress/progress_dialog_thread.hpp"

namespace talvora::gui {

progress_starter::progress_starter(wxWindow* parent, std::wstring title, std::size_t total,
                                   std::size_t delay, bool animate, wxBitmap icon,
                                   std::function<void()> on_cancel, std::wstring cancelling_caption)
    : parent_{parent}, title_{std::move(title)}, total_{total}, delay_{delay}, animate_{animate},
      icon_{std::move(icon)}, on_cancel_{std::move(on_cancel)}, cancelling_caption_{
                                                                    std::move(cancelling_caption)} {
    // A zero delay makes the dialog at once, but a run of no items never makes one.
    if (delay_ == 0 && total_ > 0)
        dialog();
}

progress_starter::~progress_starter() = default;

progress_dialog_thread* progress_starter::shown() const {
    std::scoped_lock const lock{mutex_};
    return thread_.get();
}

progress_dialog_thread& progress_starter::dialog() {
    std::scoped_lock const lock{mutex_};
    // The lock makes sure that only one dialog thread is ever created, even when shown() is read
    // from another thread meanwhile.
    if (!thread_) {
        // The dialog thread is constructed on the main thread, and on_main_thread hands back the
        // lambda's result.
        thread_ = on_main_thread([this] {
            return std::make_unique<progress_dialog_thread>(
                parent_, title_, icon_, total_, animate_, on_cancel_, cancelling_caption_);
        });
    }
    return *thread_;
}

bool progress_starter::update(std::size_t done, std::filesystem::path const& file) {
    return dialog().model().update(done, file, progress_clock::now());
}

void progress_starter::before(std::size_t index, std::filesystem::path const& file) {
    // Once the dialog exists, every item is reported, whatever the delay says.
    if (shown() || progress_due_before(index, total_, delay_))
        update(index, file);
}

bool progress_starter::after(std::size_t index, std::filesystem::path const& file) {
    // Without a dialog the user cannot cancel, so the worker is told to go on.
    if (!shown() && !progress_due_after(index, total_, delay_))
        return true;
    // After item `index` is finished, index + 1 items are done.
    return update(index + 1, file);
}

} // namespace talvora::gui
