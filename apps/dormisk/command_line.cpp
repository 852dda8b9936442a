/*
 * Describes the switches, the -V option and the file parameters to the toolkit's parser, runs it
 * over the arguments and copies what it found into a command_line. The value from
 * parse_showing_usage picks the outcome: -1 gives help, 0 gives parsed, and any other value
 * returns the line with its default failed result and no fields filled. Files become paths in the
 * order they were given.
 */
#include "command_line.hpp"

#include "talvora/gui/command_line_parsing.hpp"
#include "talvora/gui/path_text.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/cmdline.h>

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message help_text{{.dormisk = 218}, L"Show this help message"};
constexpr catalogue_message auto_sign_text{{.dormisk = 219}, L"Sign and timestamp files"};
constexpr catalogue_message auto_close_text{{.dormisk = 220},
                                            L"Automatically close when all actions are done"};
constexpr catalogue_message version_text{{.dormisk = 221},
                                         L"Print application version to the file specified"};
constexpr catalogue_message input_file_text{{.dormisk = 222}, L"input file"};

void describe(wxCmdLineParser& parser) {
    // Marking -h with wxCMD_LINE_OPTION_HELP lets the parser handle it itself: it shows the usage
    // and reports -1, which becomes outcome::help below.
    parser.AddSwitch("h", "help", translate(help_text), wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch("s", "auto-sign", translate(auto_sign_text));
    parser.AddSwitch("c", "auto-close", translate(auto_close_text));
    // Unlike the switches, -V takes a value; that text is read back below as version_file.
    parser.AddOption("V", "version", translate(version_text));
    // Optional and multiple together accept zero or more files; each is read back by index through
    // GetParam.
    parser.AddParam(translate(input_file_text), wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

} // namespace

command_line parse_command_line(std::vector<std::wstring> const& arguments) {
    wxCmdLineParser parser;
    describe(parser);
    command_line line;
    switch (gui::parse_showing_usage(parser, arguments)) {
    case -1:
        line.result = command_line::outcome::help;
        return line;
    case 0:
        break;
    default:
        return line;
    }
    line.result = command_line::outcome::parsed;
    line.auto_sign = parser.Found("s");
    line.auto_close = parser.Found("c");
    // Found with a value pointer reports both whether -V was given and its text; without -V,
    // version_file stays empty.
    if (wxString value; parser.Found("V", &value)) {
        line.version_file = gui::path_from_text(value);
    }
    for (std::size_t i = 0; i < parser.GetParamCount(); ++i) {
        line.files.push_back(gui::path_from_text(parser.GetParam(i)));
    }
    return line;
}

} // namespace talvora::dormisk
