#pragma once

#include <string>

class wxWindow;

namespace talvora::gui {

// A program's plain message boxes. They may be asked for from a worker thread: they are
// shown on the main thread, which the worker waits for. Dialogs of the toolkit's own making
// (not the desktop's), so they are laid out, read and answered like every other dialog of
// the program.

void show_message(wxWindow* parent, std::wstring const& text, std::wstring const& title);
void show_error(wxWindow* parent, std::wstring const& text, std::wstring const& title);
// A yes/no question; true for yes.
bool ask_yes_no(wxWindow* parent, std::wstring const& text, std::wstring const& title);

} // namespace talvora::gui
