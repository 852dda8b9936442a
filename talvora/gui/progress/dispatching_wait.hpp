#pragma once

#include <functional>

namespace talvora::gui {

// Waits on the main thread until `done` holds, handling the windows' events meanwhile:
// paints, timers, the Cancel button of a progress dialog and the message boxes that other
// threads hand over to the main thread (on_main_thread).
void wait_dispatching(std::function<bool()> const& done);

} // namespace talvora::gui
