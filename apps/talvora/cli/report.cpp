/*
 * Prints errors as single lines on stderr that start with "talvora: ". run_for keeps the item's
 * name in a thread-local string for the length of a guarded call, and the installed presenter
 * reads it to put the item before the message. Each printer clears the progress line first.
 */
#include "cli/report.hpp"

#include "cli/printable.hpp"
#include "cli/terminal.hpp"
#include "talvora/error/guard.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

thread_local std::string current_item;

} // namespace

void install_error_presenter() {
    set_error_presenter([](std::wstring const& title, std::wstring const& text, message_icon) {
        output_line line;
        line.own("talvora: ");
        if (!current_item.empty()) {
            line.outside(current_item).own(": ");
        }
        line.outside(title);
        if (!text.empty()) {
            line.own(": ").outside(text);
        }
        clear_progress_line();
        line.print(stderr);
    });
}

bool run_for(std::string_view item, std::function<void()> const& action) {
    current_item = item;
    bool const completed = guarded_call(action, L"Unknown error", L"Error");
    // Cleared afterwards so that later errors are not shown under this item.
    current_item.clear();
    return completed;
}

void print_error(std::string_view text) {
    clear_progress_line();
    output_line{}.own("talvora: ").outside(text).print(stderr);
}

void print_warning(output_line const& message) {
    clear_progress_line();
    output_line{}.own("talvora: warning: ").own(message.text()).print(stderr);
}

} // namespace talvora::cli
