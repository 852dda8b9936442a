/*
 * Collects the messages declared in C++ sources, each written as {numbers, L"text"}. code_of drops
 * whole-line // comments, and one regex then finds every declaration and parses its numbers and
 * text. A second regex finds each named catalogue_message declaration and checks that its opening
 * brace is where a found declaration starts. Any named declaration the first pattern missed
 * therefore fails the running test instead of being skipped quietly. messages_declared_under
 * repeats this for every .cpp and .hpp file under a folder.
 */
#include "support/declared_messages.hpp"

#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace talvora::testing {
namespace {

// Reads designators such as "{.sorvane = 12, .dormisk = 3}" into catalogue_numbers. A field that
// is not named keeps its default, and a name given twice keeps the last number.
// localisation::uncatalogued has no designators, so it gives default numbers.
localisation::catalogue_numbers numbers_written_as(std::string const& designators) {
    static std::regex const designator{R"(\.(sorvane|dormisk)\s*=\s*(\d+))"};
    localisation::catalogue_numbers numbers;
    for (std::sregex_iterator it{designators.begin(), designators.end(), designator}, end;
         it != end; ++it) {
        ((*it)[1] == "sorvane" ? numbers.sorvane : numbers.dormisk) = std::stoi((*it)[2]);
    }
    return numbers;
}

// The code of a source file without its comment lines.
std::string code_of(std::filesystem::path const& file) {
    std::ifstream input{file};
    std::string code;
    for (std::string line; std::getline(input, line);) {
        auto const first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") != 0) {
            code += line + '\n';
        }
    }
    return code;
}

} // namespace

std::vector<declared_message> messages_declared_in(std::filesystem::path const& file) {
    static std::regex const message{
        R"re(\{\s*(localisation::uncatalogued|\{[^{}]*\})\s*,\s*L"((?:[^"\\]|\\.)*)"\s*\})re"};
    // Group 1 captures the opening brace of a named declaration's initializer.
    static std::regex const named{R"(localisation::catalogue_message\s+\w+\s*(\{))"};
    std::string const code = code_of(file);
    // A file without any wide string literal cannot declare a message and is skipped before the
    // regex scans.
    if (code.find("L\"") == std::string::npos) {
        return {};
    }
    std::vector<declared_message> found;
    // Holds the offset where each found declaration starts, for the check below.
    std::set<std::ptrdiff_t> starts;
    for (std::sregex_iterator it{code.begin(), code.end(), message}, end; it != end; ++it) {
        starts.insert(it->position(0));
        found.push_back({file, numbers_written_as((*it)[1]), (*it)[2]});
    }
    for (std::sregex_iterator it{code.begin(), code.end(), named}, end; it != end; ++it) {
        // A named declaration is readable only if its brace offset is the start of a found
        // declaration. For example, text holding nested braces would be missed and reported here.
        EXPECT_TRUE(starts.contains(it->position(1)))
            << file << ": a message the check cannot read: " << it->str(0);
    }
    return found;
}

std::vector<declared_message> messages_declared_under(std::filesystem::path const& folder) {
    std::vector<declared_message> all;
    // Walks the folder and every subfolder, keeping only .cpp and .hpp files.
    for (auto const& entry : std::filesystem::recursive_directory_iterator{folder}) {
        auto const extension = entry.path().extension();
        if (extension == ".cpp" || extension == ".hpp") {
            auto found = messages_declared_in(entry.path());
            all.insert(all.end(), found.begin(), found.end());
        }
    }
    return all;
}

} // namespace talvora::testing
