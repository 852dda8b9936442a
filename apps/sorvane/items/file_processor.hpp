#pragma once

#include "apps/sorvane/items/item_info.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>

class wxWindow;

namespace talvora::sorvane {

using item_vector = std::vector<std::shared_ptr<item_info>>;

// What an action does: `run` once per item, in list order, on the worker thread; then
// `finish`, if any, which makes the batch's work durable (puts the archives it holds back
// in place), whether the run went through, stopped at an error or was cancelled. `begin`,
// if any, is told the items' files before the first, on the same thread under the same
// cancel token, so that work on them can start ahead (signatures on every processor).
struct item_work {
    std::function<void(item_info&)> run;
    std::function<void()> finish;
    std::function<void(std::vector<std::filesystem::path>)> begin{};
};

// Runs an action's work on every item in a worker thread while a progress dialog titled
// `title` shows the progress; the calling (main) thread keeps handling the windows' events
// until the worker ends. Before each item, the item's file is checked to be the one listed.
// The first error is shown in one message box and ends the run; so does Cancel, which also
// stops the operation running (a request waiting on a slow server, a large file being
// hashed) through the thread's cancel token, and says "Action cancelled by user".
// Returns whether every item was done.
// Fails with "Error creating worker thread" (code 164) when no thread can be started.
bool process_items(wxWindow* parent, std::wstring const& title, wxBitmap const& icon,
                   item_vector const& items, item_work const& work);

} // namespace talvora::sorvane
