/*
 * Registers an error presenter that maps the message icon to a toolkit style and shows a
 * `wxMessageBox` through `on_main_thread`. As a result, the thread that raised the error waits
 * until the box is closed.
 */
#include "talvora/gui/message_box_presenter.hpp"

#include "talvora/error/guard.hpp"
#include "talvora/gui/main_thread_call.hpp"

#include <wx/msgdlg.h>

namespace talvora::gui {
namespace {

long style_of(message_icon icon) {
    switch (icon) {
    case message_icon::error:
        return wxICON_ERROR;
    case message_icon::warning:
        return wxICON_WARNING;
    case message_icon::information:
        return wxICON_INFORMATION;
    }
    // Values outside the listed enumerators are shown with the error icon.
    return wxICON_ERROR;
}

} // namespace

void install_message_box_presenter() {
    set_error_presenter([](std::wstring const& title, std::wstring const& text, message_icon icon) {
        // Capturing by reference holds because `on_main_thread` returns only after the box has
        // been closed, while `title` and `text` are still alive.
        on_main_thread([&] { wxMessageBox(text, title, wxOK | style_of(icon)); });
    });
}

} // namespace talvora::gui
