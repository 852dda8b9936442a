/*
 * Keeps what a progress dialog shows, so the working thread and the window can share it. The
 * working thread feeds it through update(), the gauge animation moves it through animate() and
 * finish(), and the window reads it through view(), at_end() and animation_over(). Each of these
 * holds mutex_, so view() returns a consistent copy. The cancel flag is atomic, so cancel()
 * without a caption and cancelled() need no lock. update() turns a done count and a file into a
 * throttled label, a gauge position, a percentage line and three time texts taken from
 * time_estimate.
 */
#include "talvora/gui/progress/progress_model.hpp"

#include "talvora/localisation/translate.hpp"

#include <cwchar>

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
constexpr catalogue_message progress_caption{{.sorvane = 180}, L"Progress: "};
constexpr catalogue_message elapsed_caption{{.sorvane = 181}, L"Elapsed time: "};
constexpr catalogue_message remaining_caption{{.sorvane = 182}, L"Estimated remaining time: "};
constexpr catalogue_message total_caption{{.sorvane = 183}, L"Estimated total time: "};

constexpr auto label_interval = std::chrono::milliseconds{250};

std::wstring progress_line(std::size_t done, std::size_t count) {
    // Example: done 2, count 5 gives 100.0 * 2 / 5 = 40.0.
    double const percent = 100.0 * static_cast<double>(done) / static_cast<double>(count);
    wchar_t line[128];
    // Writes "  [2 / 5] - 40.0 %" for that example; "%%" prints a single percent sign.
    std::swprintf(line, std::size(line), L"  [%zu / %zu] - %0.1f %%", done, count, percent);
    return localisation::translate(progress_caption) + line;
}

} // namespace

bool progress_due_before(std::size_t index, std::size_t count, std::size_t delay) noexcept {
    // Expects index no greater than count, because the subtraction is unsigned. Example: delay 3,
    // count 10, index 3 gives 3 >= 3 and 7 >= 3, so the dialog shows before the fourth item.
    return index >= delay && count - index >= delay;
}

bool progress_due_after(std::size_t index, std::size_t count, std::size_t delay) noexcept {
    // The same test one item later, counting item `index` as done. With delay 3 and count 10,
    // index 2 gives 3 >= 3 and 10 - 3 = 7 >= 3, so the dialog appears right after the third item.
    return index + 1 >= delay && count - (index + 1) >= delay;
}

progress_model::progress_model(std::size_t count, progress_clock::time_point start)
    : count_{count}, start_{start}, gauge_{count} {
    // The range is fixed by the count the gauge was built with and is copied into the view only
    // here.
    view_.range = gauge_.range();
}

bool progress_model::update(std::size_t done, std::filesystem::path const& file,
                            progress_clock::time_point now) {
    std::scoped_lock const lock{mutex_};
    auto const name = file.filename().wstring();
    // The label may change on the first item, on the last item, when it was never set, or when
    // more than 250 ms have passed since it was last set.
    bool const label_due =
        done == 0 || done == count_ || !label_set_ || now - *label_set_ > label_interval;
    // After cancel() with a caption, label_held_ keeps that caption in place against every later
    // update.
    if (label_due && !label_held_) {
        view_.label = name;
        label_set_ = now;
    }
    // Only the label is throttled; the file, its name and the spinner follow every call.
    view_.file = file;
    view_.file_name = name;
    ++view_.spinner_steps;

    // The gauge first learns the new target and then takes one step towards it; the view copies
    // the resulting position.
    gauge_.set_done(done);
    gauge_.step();
    view_.gauge = gauge_.position();

    // With no items the fraction is taken as 1, which keeps the estimate away from a division by
    // zero.
    double const fraction = count_ ? static_cast<double>(done) / static_cast<double>(count_) : 1;
    view_.progress_line = progress_line(done, count_);
    // Elapsed time is truncated to whole seconds before it is estimated and shown.
    auto const elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
    auto const figures = estimate_.update(fraction, static_cast<long>(elapsed));
    view_.elapsed = localisation::translate(elapsed_caption) + duration_text(figures.elapsed);
    view_.remaining = localisation::translate(remaining_caption) + duration_text(figures.remaining);
    view_.total = localisation::translate(total_caption) + duration_text(figures.total);
    // The worker goes on while this is true; a cancel from any thread turns it false on the next
    // item.
    return !cancelled_;
}

void progress_model::cancel(std::wstring const& caption) {
    std::scoped_lock const lock{mutex_};
    cancelled_ = true;
    if (!caption.empty()) {
        view_.label = caption;
        // Holding the label stops update() from putting a file name back over the caption.
        label_held_ = true;
    }
}

// Moves the bar without a new done count and advances the spinner, so the dialog looks busy
// between updates.
void progress_model::animate() {
    std::scoped_lock const lock{mutex_};
    gauge_.step();
    view_.gauge = gauge_.position();
    ++view_.spinner_steps;
}

void progress_model::finish() {
    std::scoped_lock const lock{mutex_};
    gauge_.finish();
}

bool progress_model::animation_over() const {
    std::scoped_lock const lock{mutex_};
    // A cancelled run ends the animation at once, whether or not the gauge has finished.
    return cancelled_ || gauge_.finished();
}

bool progress_model::at_end() const {
    std::scoped_lock const lock{mutex_};
    return gauge_.at_end();
}

progress_view progress_model::view() const {
    std::scoped_lock const lock{mutex_};
    // Returns a copy made under the lock, so the window can draw it without holding the mutex.
    return view_;
}

} // namespace talvora::gui
