/*
 * Shows plain message boxes through `wxGenericMessageDialog`, always on the main thread via
 * `on_main_thread`. `show_box` returns the modal result, and each public function chooses its
 * buttons and icon and interprets that result.
 */
#include "talvora/gui/message_boxes.hpp"

#include "talvora/gui/main_thread_call.hpp"

#include <wx/msgdlg.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>

namespace talvora::gui {
namespace {

int show_box(wxWindow* parent, std::wstring const& text, std::wstring const& title, long style) {
    // The lambda captures by reference. The caller waits for the result, so `parent`, `text` and
    // `title` outlive the call.
    return on_main_thread([&] {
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
    // Any result other than `wxID_YES` counts as no.
    return show_box(parent, text, title, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

} // namespace talvora::gui
