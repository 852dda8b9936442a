/*
 * Waits with event dispatch: each round checks done, pumps pending events, then sleeps 5 ms.
 */
#include "talvora/gui/progress/dispatching_wait.hpp"

#include <chrono>
#include <thread>

#include <wx/app.h>

namespace talvora::gui {

void wait_dispatching(std::function<bool()> const& done) {
    while (!done()) {
        // true makes a nested yield return quietly rather than report an error.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

} // namespace talvora::gui
