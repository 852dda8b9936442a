// The program's command line as the toolkit's parser reads it against the program's table.
#include "command_line.hpp"

#include <gtest/gtest.h>

namespace talvora::sorvane {
namespace {

using outcome = command_line::outcome;

// Collects the switches a parsed line set as their short letters, always in the order r, a, s, i,
// t, v, whatever order the arguments gave them in. For example, a line with verify and recover set
// gives "rv", so each row's expected flags must follow that order.
std::string flags_of(command_line const& line) {
    std::string flags;
    // The first entry's std::pair{...} fixes the element type of the braced list, and the other
    // entries convert to it; each given is a copy of the flag's value.
    for (auto const& [given, name] : {std::pair{line.recover, 'r'},
                                      {line.hash, 'a'},
                                      {line.sign, 's'},
                                      {line.signstamp, 'i'},
                                      {line.timestamp, 't'},
                                      {line.verify, 'v'}}) {
        if (given) {
            flags += name;
        }
    }
    return flags;
}

// One case of the table: the arguments that follow the program name and the expected outcome. The
// switches, option values and files are compared only when the outcome is parsed. An empty string
// stands for an option that was not given.
struct row {
    std::vector<std::wstring> arguments;
    outcome result;
    std::string flags; // the switches found, by short name in table order: "rasitv"
    std::string merge_to;
    std::string version_file;
    std::vector<std::filesystem::path> files;
};

auto const parsed = outcome::parsed;

TEST(command_line, the_table_reads_switches_options_and_files) {
    // "-a -m" fails because -m has no value after it, and "--help -a" still gives help. "--version
    // v.txt -v" shows that -V, which takes a value, and -v, the verify switch, differ only by
    // case.
    row const rows[] = {
        {{}, parsed, "", "", "", {}},
        {{L"a.txt", L"b c.txt"}, parsed, "", "", "", {"a.txt", "b c.txt"}},
        {{L"-a", L"-s", L"-i", L"-t", L"-v", L"x"}, parsed, "asitv", "", "", {"x"}},
        {{L"--hash", L"--sign", L"--signstamp", L"--timestamp", L"--verify"},
         parsed,
         "asitv",
         "",
         "",
         {}},
        {{L"--recover"}, parsed, "r", "", "", {}},
        {{L"-r", L"y"}, parsed, "r", "", "", {"y"}},
        {{L"-m", L"T", L"x", L"y"}, parsed, "", "T", "", {"x", "y"}},
        {{L"--merge-to", L"T", L"x"}, parsed, "", "T", "", {"x"}},
        {{L"-V", L"version.txt"}, parsed, "", "", "version.txt", {}},
        {{L"--version", L"v.txt", L"-v"}, parsed, "v", "", "v.txt", {}},
        {{L"-h"}, outcome::help, "", "", "", {}},
        {{L"--help", L"-a"}, outcome::help, "", "", "", {}},
        {{L"-x", L"a.txt"}, outcome::failed, "", "", "", {}},
        {{L"-a", L"-m"}, outcome::failed, "", "", "", {}},
        {{L"--frobnicate"}, outcome::failed, "", "", "", {}},
    };
    for (auto const& expected : rows) {
        // The program's name comes first, as it would in argv, so the parser finds each row's
        // arguments from the second element on.
        std::vector<std::wstring> line{L"sorvane"};
        line.insert(line.end(), expected.arguments.begin(), expected.arguments.end());
        std::string shown;
        // Narrows each wide character only to label the trace, so a failure names the row that
        // caused it.
        for (auto const& argument : expected.arguments) {
            shown += std::string{argument.begin(), argument.end()} + ' ';
        }
        SCOPED_TRACE(shown);
        auto const found = parse_command_line(line);
        // ASSERT leaves the test at the first wrong outcome, because the remaining fields of that
        // row would mean nothing.
        ASSERT_EQ(found.result, expected.result);
        if (expected.result != parsed) {
            continue;
        }
        EXPECT_EQ(flags_of(found), expected.flags);
        // value_or("") lets an absent option compare equal to the row's empty string.
        EXPECT_EQ(found.merge_to.value_or(""), expected.merge_to);
        EXPECT_EQ(found.version_file.value_or(""), expected.version_file);
        EXPECT_EQ(found.files, expected.files);
    }
}

} // namespace
} // namespace talvora::sorvane
