#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The one way text from outside the tool reaches a terminal. Names and texts from files,
// archives, certificates, servers and the command line may hold anything; made printable,
// they can neither drive the terminal nor start a line of their own.
namespace talvora::cli {

// The text with every character that could act on a terminal shown as an escape: line
// breaks and tabs as \n, \r and \t, other C0 controls and DEL as \xHH, C1 controls, the
// Unicode line and paragraph separators and the bidirectional controls (which reorder what
// follows them on the line) as \uHHHH, and bytes that are not UTF-8 as \xHH. Everything
// else passes unchanged.
std::string printable(std::string_view utf8);
std::string printable(std::wstring_view text);

// One line of output: our own text as it is, text from outside made printable, and the
// line end added only by print().
class output_line {
public:
    output_line& own(std::string_view text);
    output_line& outside(std::string_view utf8);
    output_line& outside(std::wstring_view text);

    std::string const& text() const noexcept { return text_; }
    void print(std::FILE* stream) const;

private:
    std::string text_;
};

} // namespace talvora::cli
