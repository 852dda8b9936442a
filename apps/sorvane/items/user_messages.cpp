/*
 * Runs an action and turns any exception into an error box, returning whether the action
 * completed.
 */
#include "apps/sorvane/items/user_messages.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/gui/message_boxes.hpp"

namespace talvora::sorvane {

bool guarded(wxWindow* parent, std::function<void()> const& action,
             std::wstring const& unknown_text, std::wstring const& unknown_title) {
    try {
        action();
        return true;
    } catch (detailed_runtime_error const& error) {
        // The detailed error is caught first; any other failure falls to the caller's generic
        // text.
        gui::show_error(parent, error.details(), error.message());
    } catch (...) {
        gui::show_error(parent, unknown_text, unknown_title);
    }
    return false;
}

} // namespace talvora::sorvane
