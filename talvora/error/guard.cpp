#include "talvora/error/guard.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/utils/utf.hpp"

#include <cstdio>
#include <mutex>

namespace talvora {
namespace {

void print_to_stderr(std::wstring const& title, std::wstring const& text, message_icon) {
    std::string const line = utils::wide_to_utf8_lenient(title + L": " + text) + "\n";
    std::fputs(line.c_str(), stderr);
}

struct presenter_slot {
    std::mutex mutex;
    error_presenter presenter{print_to_stderr};
};

presenter_slot& slot() {
    static presenter_slot instance;
    return instance;
}

} // namespace

error_presenter set_error_presenter(error_presenter presenter) {
    auto& s = slot();
    std::scoped_lock lock{s.mutex};
    if (!presenter) {
        presenter = print_to_stderr;
    }
    std::swap(s.presenter, presenter);
    return presenter;
}

void present_error(std::wstring const& title, std::wstring const& text, message_icon icon) {
    error_presenter presenter;
    {
        auto& s = slot();
        std::scoped_lock lock{s.mutex};
        presenter = s.presenter;
    }
    presenter(title, text, icon);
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
