#pragma once

#include <string>
#include <vector>

class wxCmdLineParser;

namespace talvora::gui {

// Parses `arguments` (the program's name first) with the switches and options already
// described to `parser`. The usage and syntax errors go where the toolkit shows messages,
// else (before it runs) to stderr. Returns what the parser's Parse returns: -1 after the
// usage was asked for, 0 when parsed, anything else for a syntax error.
int parse_showing_usage(wxCmdLineParser& parser, std::vector<std::wstring> const& arguments);

} // namespace talvora::gui
