#include "cli/report.hpp"

#include "cli/printable.hpp"
#include "cli/terminal.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

thread_local std::string current_item;

} // namespace

void install_error_presenter() {
    set_error_presenter([](std::wstring const& title, std::wstring const& text, message_icon) {
        std::string line = "talvora: ";
        if (!current_item.empty()) {
            line += current_item + ": ";
        }
        line += text::wide_to_utf8_lenient(title);
        if (!text.empty()) {
            line += ": " + text::wide_to_utf8_lenient(text);
        }
        clear_progress_line();
        std::fprintf(stderr, "%s\n", printable(line).c_str());
    });
}

bool run_for(std::string_view item, std::function<void()> const& action) {
    current_item = item;
    bool const completed = guarded_call(action, L"Unknown error", L"Error");
    current_item.clear();
    return completed;
}

void print_error(std::string_view text) {
    clear_progress_line();
    std::fprintf(stderr, "talvora: %s\n", printable(text).c_str());
}

} // namespace talvora::cli
