/*
 * Shows errors through a replaceable process-wide presenter, and writes them to standard error
 * when none is set. Runs actions so that any exception becomes a shown message and a false result.
 */
#include "talvora/error/guard.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/process_hook.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora {
namespace {

void print_to_stderr(std::wstring const& title, std::wstring const& text, message_icon) {
    std::string const line = text::wide_to_utf8_lenient(title + L": " + text) + "\n";
    std::fputs(line.c_str(), stderr);
}

process_hook<error_presenter>& presenter() {
    static process_hook<error_presenter> hook;
    return hook;
}

} // namespace

error_presenter set_error_presenter(error_presenter replacement) {
    return presenter().set(std::move(replacement));
}

void present_error(std::wstring const& title, std::wstring const& text, message_icon icon) {
    // With no presenter set, the text goes to stderr and the icon is ignored.
    auto const show = presenter().get();
    (show ? show : print_to_stderr)(title, text, icon);
}

bool guarded_call(std::function<void()> const& action, std::wstring const& fallback_text,
                  std::wstring const& fallback_title) {
    try {
        action();
        return true;
    } catch (detailed_runtime_error const& error) {
        // Exceptions that carry details show their own message as the title; any other exception,
        // std::exception included, gets the fallback title and text.
        present_error(error.message(), error.details());
    } catch (...) {
        present_error(fallback_title, fallback_text);
    }
    return false;
}

} // namespace talvora
