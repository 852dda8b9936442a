// talvora: the command-line tool for hashing, signing, timestamping and verifying documents.

#include "cli/report.hpp"
#include "cli/signals.hpp"
#include "commands/commands.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/plugins/program_translators.hpp"
#include "talvora/utils/secret_protection.hpp"
#include "talvora/utils/time_zone.hpp"
#include "talvora/version.hpp"

#include <cstdio>
#include <span>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// One entry of the command table: `name` must equal the first argument exactly, and `run` gets the
// arguments after it and returns the process exit status.
struct subcommand {
    std::string_view name;
    std::string_view summary;
    int (*run)(std::span<char const* const>);
};

// The order here is both the order of the usage listing and the order of the search in main. The
// first entry whose name matches wins.
constexpr subcommand subcommands[] = {
    {"hash", "hash documents into their archives", talvora::cli::run_hash},
    {"hashstr", "print the MD5 or SHA-1 of files, or compare it", talvora::cli::run_hashstr},
    {"sign", "sign documents into their archives", talvora::cli::run_sign},
    {"timestamp", "timestamp documents into their archives", talvora::cli::run_timestamp},
    {"signstamp", "sign documents and timestamp the signatures", talvora::cli::run_signstamp},
    {"verify", "verify documents against their archives", talvora::cli::run_verify},
    {"merge-to", "merge the evidence of copies into one archive", talvora::cli::run_merge_to},
    {"cert", "manage certificates, keys and revocation lists", talvora::cli::run_cert},
    {"plugin", "list the plug-ins found, approve plug-in files", talvora::cli::run_plugin},
    {"pdf", "sign PDF files", talvora::cli::run_pdf},
};

void print_usage(std::FILE* out) {
    std::fputs("Usage: talvora [--help] [--version] COMMAND [ARGS...]\n\n"
               "Hashes, signs, timestamps and verifies documents. The evidence about a file\n"
               "lives in an archive beside it (FILE.talvora).\n\nCommands:\n",
               out);
    for (auto const& command : subcommands) {
        // The names and summaries are string_views and need not end in a null, so the precision
        // `.*` bounds each print by its size. The name is left-aligned in 10 columns, so "hash"
        // prints as "hash" plus six spaces.
        std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()),
                     command.name.data(), static_cast<int>(command.summary.size()),
                     command.summary.data());
    }
    std::fputs("\n'talvora COMMAND --help' tells more about a command.\n"
               "Exit status: 0 success, 1 a verification check failed or is missing,\n"
               "2 wrong usage, 3 an operation failed.\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    // Batches convert thousands of zip entry dates to local time; the zone is read once.
    talvora::utils::read_time_zone_once();
    talvora::localisation::set_catalogue_program(talvora::localisation::catalogue_program::sorvane);
    // The core's messages in the user's language: the catalogue files and translator
    // plug-ins beside the tool and in TALVORA_DIR.
    talvora::plugins::program_translators const translators;
    // Passphrases, passwords and unlocked keys pass through this process.
    talvora::utils::disable_core_dumps();
    talvora::utils::cancellation_scope const cancellation{talvora::cli::handle_signals()};
    // Skips argv[0], the program name. An argc of 0 gives an empty span rather than a size of -1
    // wrapped to a huge count. For example, `talvora verify a.pdf` gives argc 3 and the span
    // {"verify", "a.pdf"}.
    std::span<char const* const> const arguments{const_cast<char const* const*>(argv) + 1,
                                                 static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)};
    if (arguments.empty()) {
        print_usage(stderr);
        return talvora::cli::usage_failed;
    }
    std::string_view const first{arguments[0]};
    // `--version` and `--help` count only as the first argument. In `talvora verify --help`,
    // `--help` reaches the subcommand instead.
    if (first == "--version") {
        std::printf("talvora %s\n", talvora::version);
        return talvora::cli::success;
    }
    if (first == "--help" || first == "-h") {
        print_usage(stdout);
        return talvora::cli::success;
    }
    // Installed only on the paths that run a command or report an unknown one, after the version
    // and help exits.
    talvora::cli::install_error_presenter();
    for (auto const& command : subcommands) {
        if (first == command.name) {
            // subspan(1) drops the command name, so run_verify receives {"a.pdf"}. The
            // subcommand's own status becomes the exit status.
            return command.run(arguments.subspan(1));
        }
    }
    // An unknown command gets an error and the usage text on stderr, and ends with the wrong-usage
    // status.
    talvora::cli::print_error("unknown command '" + std::string{first} + "'");
    print_usage(stderr);
    return talvora::cli::usage_failed;
}
