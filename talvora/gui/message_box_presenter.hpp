#pragma once

namespace talvora::gui {

// Makes the process's errors appear in message boxes (see talvora/error/guard.hpp), shown
// on the main thread whichever thread hit the error; the thread that hit it waits until the
// user has closed the box. Call once the application object exists.
void install_message_box_presenter();

} // namespace talvora::gui
