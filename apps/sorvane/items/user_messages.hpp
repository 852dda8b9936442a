#pragma once

#include <cstddef>
#include <functional>
#include <string>

class wxWindow;

namespace talvora::sorvane {

// The list's message boxes. They may be asked for from a worker thread: they are shown on
// the main thread, which the worker waits for. Dialogs of the toolkit's own making (not
// the desktop's), so they are laid out, read and answered like every other dialog of the
// program.

void show_message(wxWindow* parent, std::wstring const& text, std::wstring const& title);
void show_error(wxWindow* parent, std::wstring const& text, std::wstring const& title);
// A yes/no question; true for yes.
bool ask_yes_no(wxWindow* parent, std::wstring const& text, std::wstring const& title);

// A question's text with every "%FILECOUNT%" replaced by the decimal count.
std::wstring with_file_count(std::wstring text, std::size_t count);

// Runs `action` inside a guard: an error of the system's classes is shown in an error box
// (its details as text, its message as title), any other failure as `unknown_text` titled
// `unknown_title`. Returns whether the action completed.
bool guarded(wxWindow* parent, std::function<void()> const& action,
             std::wstring const& unknown_text, std::wstring const& unknown_title);

} // namespace talvora::sorvane
