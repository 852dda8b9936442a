// The PDF signer's rules without a display: its command line, which offered files its list
// takes, and how a file's failure is told.
#include "command_line.hpp"
#include "file_list_rules.hpp"
#include "signing_failure.hpp"
#include "talvora/error/exceptions.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace talvora::dormisk {
namespace {

using paths = std::vector<std::filesystem::path>;

// The program name comes first in each argument list. Both "-s" and "--auto-sign" set auto_sign.
// An unknown switch fails even when a file follows it, and a failed or help outcome leaves both
// switches false and no files.
TEST(dormisk_command_line, switches_option_and_files) {
    struct case_ {
        std::vector<std::wstring> arguments;
        command_line::outcome result;
        bool auto_sign;
        bool auto_close;
        paths files;
    };
    case_ const cases[] = {
        {{L"dormisk", L"-s", L"-c", L"a.pdf", L"b.pdf"},
         command_line::outcome::parsed,
         true,
         true,
         {"a.pdf", "b.pdf"}},
        {{L"dormisk", L"--auto-sign", L"x.pdf"},
         command_line::outcome::parsed,
         true,
         false,
         {"x.pdf"}},
        {{L"dormisk"}, command_line::outcome::parsed, false, false, {}},
        {{L"dormisk", L"--unknown", L"a.pdf"}, command_line::outcome::failed, false, false, {}},
        {{L"dormisk", L"-h"}, command_line::outcome::help, false, false, {}},
    };
    for (auto const& c : cases) {
        auto const line = parse_command_line(c.arguments);
        // Streaming the argument count tells which case failed.
        EXPECT_EQ(line.result, c.result) << c.arguments.size();
        EXPECT_EQ(line.auto_sign, c.auto_sign);
        EXPECT_EQ(line.auto_close, c.auto_close);
        EXPECT_EQ(line.files, c.files);
    }
    // -V takes the next argument as the file the version is written to.
    auto const version = parse_command_line({L"dormisk", L"-V", L"out.txt"});
    EXPECT_EQ(version.version_file, std::filesystem::path{"out.txt"});
}

TEST(dormisk_file_list, takes_new_pdf_files_only_compared_without_letter_case) {
    struct case_ {
        paths listed;
        paths offered;
        paths taken;
    };
    // Only a lowercase ".pdf" ending is taken, so "UPPER.PDF" and "mixed.Pdf" are left out.
    // Duplicates, however, are compared without letter case: "/D/A.pdf" matches the listed
    // "/d/a.pdf". Within one offer the first of "c.pdf" and "C.pdf" is kept.
    case_ const cases[] = {
        {{}, {"/d/notes.txt", "/d/a.pdf"}, {"/d/a.pdf"}},
        {{"/d/a.pdf"}, {"/d/a.pdf", "/D/A.pdf", "/d/b.pdf"}, {"/d/b.pdf"}},
        {{}, {"/d/UPPER.PDF", "/d/mixed.Pdf", "/d/pdf", "/d/x.pdf.bak"}, {}},
        {{}, {"/d/c.pdf", "/d/C.pdf"}, {"/d/c.pdf"}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(files_to_add(c.listed, c.offered), c.taken);
    }
}

TEST(dormisk_signing_failure, each_kind_of_error_gives_its_caption_message_and_details) {
    struct case_ {
        std::exception_ptr error;
        signing_failure expected;
    };
    // An http_error keeps the generic caption and gives its HTML body as details. A winapi_error's
    // message becomes the caption, and its detail is joined to it after a newline. An empty detail
    // adds no newline. Any non-talvora exception reads "Unknown error".
    case_ const cases[] = {
        {std::make_exception_ptr(http_error{L"Bad answer", L"<p>down</p>", 500}),
         {L"Error signing file", L"Bad answer", L"<p>down</p>"}},
        {std::make_exception_ptr(winapi_error{L"The PDF file is encrypted", L"Not supported", 50}),
         {L"The PDF file is encrypted", L"The PDF file is encrypted\nNot supported", {}}},
        {std::make_exception_ptr(detailed_runtime_error{L"Only a message", L""}),
         {L"Only a message", L"Only a message", {}}},
        {std::make_exception_ptr(runtime_error{L"Plain"}), {L"Error signing file", L"Plain", {}}},
        {std::make_exception_ptr(std::logic_error{"x"}),
         {L"Error signing file", L"Unknown error", {}}},
    };
    for (auto const& c : cases) {
        auto const failure = failure_of(c.error);
        EXPECT_EQ(failure.caption, c.expected.caption);
        EXPECT_EQ(failure.message, c.expected.message);
        EXPECT_EQ(failure.html_details, c.expected.html_details);
    }
}

} // namespace
} // namespace talvora::dormisk
