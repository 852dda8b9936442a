/*
 * Hands a list of argument strings to a wxCmdLineParser and runs it. The parser's messages go to
 * stderr while no message output is installed, and that temporary choice is undone afterwards.
 */
#include "talvora/gui/command_line_parsing.hpp"

#include <wx/cmdline.h>
#include <wx/msgout.h>

namespace talvora::gui {

int parse_showing_usage(wxCmdLineParser& parser, std::vector<std::wstring> const& arguments) {
    // The parser copies the arguments; the pointers need only last for that.
    std::vector<std::wstring> copies = arguments;
    std::vector<wchar_t*> pointers;
    for (auto& argument : copies)
        pointers.push_back(argument.data());
    // A terminating null entry, as argv has, placed after the last argument's pointer.
    pointers.push_back(nullptr);
    parser.SetCmdLine(static_cast<int>(copies.size()), pointers.data());

    wxMessageOutputStderr standard_error;
    wxMessageOutput* const shown_by = wxMessageOutput::Get();
    if (shown_by == nullptr)
        wxMessageOutput::Set(&standard_error);
    int const result = parser.Parse(true);
    // Resets the output only if it was unset before, so the stack-held stderr output is not left
    // installed after return.
    if (shown_by == nullptr)
        wxMessageOutput::Set(nullptr);
    return result;
}

} // namespace talvora::gui
