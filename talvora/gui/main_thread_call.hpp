#pragma once

#include <future>
#include <utility>

#include <wx/app.h>
#include <wx/thread.h>

namespace talvora::gui {

// Runs `ask` on the thread that owns the windows and returns what it returns: at once on
// that thread, else by handing it over and waiting. The core's prompts are called from the
// worker threads of long operations, and windows may only be shown from the main thread.
template <typename Ask>
auto on_main_thread(Ask ask) -> decltype(ask()) {
    if (wxIsMainThread())
        return ask();
    std::packaged_task<decltype(ask())()> task{std::move(ask)};
    auto answer = task.get_future();
    wxTheApp->CallAfter([&task] { task(); });
    return answer.get(); // an error raised by `ask` is raised again here
}

} // namespace talvora::gui
