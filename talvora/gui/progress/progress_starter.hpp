#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <wx/bitmap.h>

class wxWindow;

namespace talvora::gui {

class progress_dialog_thread;

// The progress of a run of `total` items, told item by item from the thread that does the
// work. The dialog appears once `delay` items are done while at least `delay` remain (at
// once with a delay of 0), so that a short run shows none; it is made on the main thread.
// Made and destroyed on the main thread. `cancelling_caption`, when not empty, replaces the
// file name in the dialog once the user cancels, while the current item finishes.
class progress_starter {
public:
    progress_starter(wxWindow* parent, std::wstring title, std::size_t total, std::size_t delay,
                     bool animate, wxBitmap icon, std::function<void()> on_cancel = {},
                     std::wstring cancelling_caption = {});
    progress_starter(progress_starter const&) = delete;
    progress_starter& operator=(progress_starter const&) = delete;
    ~progress_starter();

    // Item `index` (from 0), `file`, is about to be worked on.
    void before(std::size_t index, std::filesystem::path const& file);
    // Item `index` is done. False when the user cancelled.
    bool after(std::size_t index, std::filesystem::path const& file);

    // The dialog, when it is shown.
    progress_dialog_thread* shown() const;

private:
    progress_dialog_thread& dialog();
    bool update(std::size_t done, std::filesystem::path const& file);

    wxWindow* parent_;
    std::wstring title_;
    std::size_t total_;
    std::size_t delay_;
    bool animate_;
    wxBitmap icon_;
    std::function<void()> on_cancel_;
    std::wstring cancelling_caption_;
    mutable std::mutex mutex_;
    std::unique_ptr<progress_dialog_thread> thread_;
};

} // namespace talvora::gui
