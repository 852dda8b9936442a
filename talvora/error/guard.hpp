#pragma once

#include "talvora/error/exceptions.hpp"

#include <functional>
#include <new>
#include <string>
#include <utility>

namespace talvora {

enum class message_icon { error, warning, information };

// Shows an error to the user. Each program installs its own: the GUI a message box, the
// command-line tool a line on stderr. Called from whichever thread hit the error.
using error_presenter =
    std::function<void(std::wstring const& title, std::wstring const& text, message_icon icon)>;

// Installs `presenter` for the whole process and returns the one it replaces. Without an
// installed presenter, errors are written to stderr.
error_presenter set_error_presenter(error_presenter presenter);

// Shows an error through the installed presenter.
void present_error(std::wstring const& title, std::wstring const& text,
                   message_icon icon = message_icon::error);

// Runs `action` and returns true when it completed. A detailed_runtime_error is shown
// titled with its message, its details as text; any other failure shows the fallback
// texts. Either way the result is false.
bool guarded_call(std::function<void()> const& action, std::wstring const& fallback_text,
                  std::wstring const& fallback_title);

// As above, but the action must also return `success` to count as completed.
template <typename Result>
bool guarded_call(std::function<Result()> const& action, Result const& success,
                  std::wstring const& fallback_text, std::wstring const& fallback_title) {
    bool succeeded = false;
    bool const completed =
        guarded_call([&] { succeeded = (action() == success); }, fallback_text, fallback_title);
    return completed && succeeded;
}

// Runs `check`, one check among many whose failure is a finding rather than the end of
// the work (the checks of a verification): an error of the system's classes is handed to
// `record`, any other failure to `record_unknown`. Running out of memory says nothing about
// what was checked, so std::bad_alloc is raised on.
template <typename Check, typename Record, typename RecordUnknown>
void guarded_check(Check&& check, Record&& record, RecordUnknown&& record_unknown) {
    try {
        check();
    } catch (detailed_runtime_error const& error) {
        record(error);
    } catch (std::bad_alloc const&) {
        throw;
    } catch (...) {
        record_unknown();
    }
}

} // namespace talvora
