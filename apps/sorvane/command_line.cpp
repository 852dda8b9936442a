/*
 * Describes the accepted switches, options and files to the toolkit's parser, runs the parser over
 * the arguments and copies what it found into a command_line. The switch table drives both the
 * description and the read-back, so a switch added to it is handled in both places.
 */
#include "command_line.hpp"

#include "talvora/gui/command_line_parsing.hpp"
#include "talvora/gui/path_text.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/cmdline.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message help_text{{.sorvane = 377}, L"Show this help message"};
constexpr catalogue_message recover_text{{.sorvane = 378}, L"Recover from application crash"};
constexpr catalogue_message hash_text{{.sorvane = 379}, L"Hash files"};
constexpr catalogue_message sign_text{{.sorvane = 380}, L"Sign files"};
constexpr catalogue_message signstamp_text{{.sorvane = 381}, L"Sign and timestamp files"};
constexpr catalogue_message timestamp_text{{.sorvane = 382}, L"Timestamp files"};
constexpr catalogue_message verify_text{{.sorvane = 383}, L"Verify files"};
constexpr catalogue_message merge_to_text{
    {.sorvane = 384}, L"Merge signatures and timestamps for the file specified"};
constexpr catalogue_message version_text{{.sorvane = 385},
                                         L"Print application version to the file specified"};
constexpr catalogue_message input_file_text{{.sorvane = 386}, L"input file"};

// flag points at the command_line member this switch sets, so a single loop reads every switch.
struct switch_entry {
    char const* short_name;
    char const* long_name;
    catalogue_message const& description;
    bool command_line::*flag;
};

switch_entry const switches[] = {
    {"r", "recover", recover_text, &command_line::recover},
    {"a", "hash", hash_text, &command_line::hash},
    {"s", "sign", sign_text, &command_line::sign},
    {"i", "signstamp", signstamp_text, &command_line::signstamp},
    {"t", "timestamp", timestamp_text, &command_line::timestamp},
    {"v", "verify", verify_text, &command_line::verify},
};

// An absent option gives nullopt; a given one is turned into a path through path_from_text.
std::optional<std::filesystem::path> option_path(wxCmdLineParser const& parser, char const* name) {
    wxString value;
    if (!parser.Found(name, &value)) {
        return std::nullopt;
    }
    return gui::path_from_text(value);
}

void describe(wxCmdLineParser& parser) {
    // -h is marked as the help option, which the parser answers by showing the usage.
    parser.AddSwitch("h", "help", translate(help_text), wxCMD_LINE_OPTION_HELP);
    for (auto const& entry : switches) {
        parser.AddSwitch(entry.short_name, entry.long_name, translate(entry.description));
    }
    parser.AddOption("m", "merge-to", translate(merge_to_text));
    parser.AddOption("V", "version", translate(version_text));
    // Any number of input files, including none.
    parser.AddParam(translate(input_file_text), wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

} // namespace

command_line parse_command_line(std::vector<std::wstring> const& arguments) {
    wxCmdLineParser parser;
    describe(parser);
    command_line line;
    // The parser's result is -1 when help was asked for and 0 on success; anything else is a
    // syntax error. In both non-zero cases the line keeps no switches, options or files.
    switch (gui::parse_showing_usage(parser, arguments)) {
    case -1:
        line.result = command_line::outcome::help;
        return line;
    case 0:
        break;
    default:
        line.result = command_line::outcome::failed;
        return line;
    }
    line.result = command_line::outcome::parsed;
    for (auto const& entry : switches) {
        // Found with the short name also reports a switch that was given by its long name, such as
        // --sign.
        line.*entry.flag = parser.Found(entry.short_name);
    }
    line.merge_to = option_path(parser, "m");
    line.version_file = option_path(parser, "V");
    // Files keep their command-line order.
    for (std::size_t i = 0; i < parser.GetParamCount(); ++i) {
        line.files.push_back(gui::path_from_text(parser.GetParam(i)));
    }
    return line;
}

} // namespace talvora::sorvane
