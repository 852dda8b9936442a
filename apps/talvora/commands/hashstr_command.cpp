// talvora hashstr: the MD5 or SHA-1 of documents as text, to compare by eye or with --expect

#include "cli/command.hpp"
#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "commands/commands.hpp"
#include "talvora/pki/utils/hash_string.hpp"
#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

command_spec const spec{
    "hashstr",
    "[--md5|--sha1] [--expect HEX] FILE...",
    "Prints the hash of each file's bytes in lower-case hexadecimal, as \"HEX  FILE\".",
    {{"md5", "", "use MD5"},
     {"sha1", "", "use SHA-1 (the default)"},
     {"expect", "HEX", "compare every hash with HEX, letter case aside"}},
    "With --expect, each file's line is followed by \"FILE: The computed and the entered\n"
    "hashes match\" or \"... do not match\"; the exit status is 1 when any does not match.\n"
    "Files are taken as they are (no companion files, no folders). A file that cannot be\n"
    "read is reported on stderr and gives exit status 3.\n"};

int hashstr_command(parsed_arguments const& arguments) {
    // The two algorithm flags conflict and are rejected as a usage error before any file is read.
    if (arguments.has("md5") && arguments.has("sha1")) {
        throw usage_error{"--md5 and --sha1 exclude each other"};
    }
    if (arguments.positional().empty()) {
        throw usage_error{"no file given"};
    }
    // SHA-1 is used unless --md5 is given.
    auto const algorithm =
        arguments.has("md5") ? pki::hash_algorithm::md5 : pki::hash_algorithm::sha1;
    auto const expected = arguments.value("expect");
    // The expected text is converted once. It is empty when --expect is absent, but then it is
    // never compared.
    std::wstring const entered = expected ? text::utf8_to_wide_lenient(*expected) : L"";
    auto const context = pki::acquire();
    bool all_read = true;
    bool all_match = true;
    // Prints the hash line and, with --expect, the comparison line, then flushes stdout. That
    // keeps each file's output ahead of a later file's error on stderr.
    auto const show_hash = [&](std::string const& file) {
        auto const text = pki::hash_string(context, algorithm, file);
        output_line{}.outside(text).own("  ").outside(file).print(stdout);
        if (expected) {
            bool const match = pki::hash_strings_match(text, entered);
            output_line{}
                .outside(file)
                .own(": ")
                .outside(pki::hash_comparison_text(match))
                .print(stdout);
            // One mismatch makes the whole run fail the check, but later files are still hashed
            // and compared.
            all_match = all_match && match;
        }
        std::fflush(stdout);
    };
    for (auto const& file : arguments.positional()) {
        // Every file is tried; a read failure is reported by run_for and only clears all_read.
        all_read = run_for(file, [&] { show_hash(file); }) && all_read;
    }
    // A read failure wins over a mismatch. One unreadable file plus one mismatched file gives
    // operation_failed, not checks_failed.
    if (!all_read) {
        return operation_failed;
    }
    return all_match ? success : checks_failed;
}

} // namespace

int run_hashstr(std::span<char const* const> arguments) {
    return run_command(spec, arguments, hashstr_command);
}

} // namespace talvora::cli
