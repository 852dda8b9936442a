#include "apps/sorvane/items/user_messages.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/gui/main_thread_call.hpp"

#include <wx/msgdlg.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>

namespace talvora::sorvane {
namespace {

int show_box(wxWindow* parent, std::wstring const& text, std::wstring const& title, long style) {
    return gui::on_main_thread([&] {
        wxGenericMessageDialog box{parent, text, title, style};
        return box.ShowModal();
    });
}

} // namespace

void show_message(wxWindow* parent, std::wstring const& text, std::wstring const& title) {
    show_box(parent, text, title, wxOK | wxICON_INFORMATION);
}

void show_error(wxWindow* parent, std::wstring const& text, std::wstring const& title) {
    show_box(parent, text, title, wxOK | wxICON_ERROR);
}

bool ask_yes_no(wxWindow* parent, std::wstring const& text, std::wstring const& title) {
    return show_box(parent, text, title, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

std::wstring with_file_count(std::wstring text, std::size_t count) {
    std::wstring_view const placeholder = L"%FILECOUNT%";
    auto const number = std::to_wstring(count);
    for (auto at = text.find(placeholder); at != std::wstring::npos;
         at = text.find(placeholder, at + number.size()))
        text.replace(at, placeholder.size(), number);
    return text;
}

bool guarded(wxWindow* parent, std::function<void()> const& action,
             std::wstring const& unknown_text, std::wstring const& unknown_title) {
    try {
        action();
        return true;
    } catch (detailed_runtime_error const& error) {
        show_error(parent, error.details(), error.message());
    } catch (...) {
        show_error(parent, unknown_text, unknown_title);
    }
    return false;
}

} // namespace talvora::sorvane
