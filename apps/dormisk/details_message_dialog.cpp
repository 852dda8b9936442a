/*
 * Lays out the dialog as one column: the message as static text, the server's page in a read-only
 * multi-line text box, then OK and Cancel aligned right. The column is wrapped in a row that puts
 * 8 pixels on the left and 16 on the right. There are 8-pixel gaps between the parts and 16 pixels
 * below the buttons.
 */
#include "details_message_dialog.hpp"

#include "talvora/gui/accessible.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace talvora::dormisk {
namespace {

constexpr localisation::catalogue_message page_name{localisation::uncatalogued,
                                                    L"The server's answer"};
constexpr int initial_width = 640;
constexpr int initial_height = 480;
constexpr int gap = 8;
constexpr int end_gap = 16;

} // namespace

details_message_dialog::details_message_dialog(wxWindow* parent, std::wstring const& title,
                                               std::wstring const& message,
                                               std::wstring const& page)
    : wxDialog{parent,
               wxID_ANY,
               title,
               wxDefaultPosition,
               {initial_width, initial_height},
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER,
               L"dialog"} {
    auto* const text = new wxStaticText{this,          wxID_ANY, message,      wxDefaultPosition,
                                        wxDefaultSize, 0,        L"staticText"};
    // A plain read-only text control with horizontal scrolling shows the page's markup as
    // characters, and long lines scroll instead of wrapping.
    auto* const answer = new wxTextCtrl{this,
                                        wxID_ANY,
                                        page,
                                        wxDefaultPosition,
                                        wxDefaultSize,
                                        wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL,
                                        wxDefaultValidator,
                                        L"htmlWindow"};
    // No caption sits beside the page box, so it gets an accessible name of its own.
    gui::set_accessible_name(*answer, translate(page_name));
    auto* const column = new wxBoxSizer{wxVERTICAL};
    column->AddSpacer(gap);
    column->Add(text);
    column->AddSpacer(gap);
    // Proportion 1 with wxEXPAND: the page box takes all the height and width the dialog gains
    // when it is resized.
    column->Add(answer, 1, wxEXPAND);
    column->AddSpacer(gap);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT);
    column->AddSpacer(end_gap);
    auto* const row = new wxBoxSizer{wxHORIZONTAL};
    row->AddSpacer(gap);
    row->Add(column, 1, wxEXPAND);
    row->AddSpacer(end_gap);
    SetSizer(row);
    Layout();
}

} // namespace talvora::dormisk
