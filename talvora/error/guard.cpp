#include "talvora/error/guard.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace talvora {
namespace {

void print_to_stderr(std::wstring const& title, std::wstring const& text, message_icon) {
    std::string const line = text::wide_to_utf8_lenient(title + L": " + text) + "\n";
    std::fputs(line.c_str(), stderr);
}

// The presenter the program installed; callers take a copy, so it may be replaced while
// another thread is showing an error with the old one.
struct installed_presenter {
    std::mutex mutex;
    error_presenter presenter;
};

installed_presenter& installed() {
    static installed_presenter instance;
    return instance;
}

} // namespace

error_presenter set_error_presenter(error_presenter replacement) {
    std::scoped_lock lock{installed().mutex};
    std::swap(installed().presenter, replacement);
    return replacement;
}

void present_error(std::wstring const& title, std::wstring const& text, message_icon icon) {
    error_presenter show;
    {
        std::scoped_lock lock{installed().mutex};
        show = installed().presenter;
    }
    (show ? show : print_to_stderr)(title, text, icon);
}

bool guarded_call(std::function<void()> const& action, std::wstring const& fallback_text,
                  std::wstring const& fallback_title) {
    try {
        action();
        return true;
    } catch (detailed_runtime_error const& error) {
        present_error(error.message(), error.details());
    } catch (...) {
        present_error(fallback_title, fallback_text);
    }
    return false;
}

} // namespace talvora
