#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace talvora::sorvane {

// Runs `action` inside a guard: an error of the system's classes is shown in an error box
// (its details as text, its message as title), any other failure as `unknown_text` titled
// `unknown_title`. Returns whether the action completed. May be called from a worker thread.
bool guarded(wxWindow* parent, std::function<void()> const& action,
             std::wstring const& unknown_text, std::wstring const& unknown_title);

} // namespace talvora::sorvane
