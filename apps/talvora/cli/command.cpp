/*
 * Wraps each subcommand's body: it parses, answers help, installs the passphrase and HTTP prompts,
 * and turns a usage_error into an error line, the synopsis and usage_failed. run_subcommand
 * chooses the subcommand by its first argument and hands the rest to run_command.
 */
#include "cli/command.hpp"

#include "cli/http_prompts.hpp"
#include "cli/report.hpp"
#include "cli/secrets.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace talvora::cli {

int run_command(command_spec const& spec, std::span<char const* const> arguments,
                std::function<int(parsed_arguments const&)> const& body) {
    try {
        auto const parsed = parse(spec, arguments);
        // Answered before the prompts are installed and before the body runs, so --help never
        // touches a key or the network.
        if (parsed.has("help")) {
            std::fputs(usage_text(spec).c_str(), stdout);
            return success;
        }
        install_passphrase_prompt(parsed);
        install_http_prompts(parsed);
        // Stays operation_failed when the body throws anything that run_for reports itself.
        int status = operation_failed;
        std::optional<usage_error> misuse;
        run_for({}, [&] {
            try {
                status = body(parsed);
            } catch (usage_error const& error) {
                misuse = error;
            }
        });
        if (misuse) {
            throw *misuse;
        }
        return status;
    } catch (usage_error const& error) {
        print_error(error.message);
        std::fprintf(stderr, "Usage: talvora %.*s %.*s\nTry 'talvora %.*s --help' for more.\n",
                     static_cast<int>(spec.name.size()), spec.name.data(),
                     static_cast<int>(spec.synopsis.size()), spec.synopsis.data(),
                     static_cast<int>(spec.name.size()), spec.name.data());
        return usage_failed;
    }
}

int run_subcommand(std::string_view group, std::string_view usage,
                   std::span<subcommand const> subcommands,
                   std::span<char const* const> arguments) {
    std::string const usage_text{usage};
    // Only when "--help" is the very first argument; later it goes to the subcommand's own parser.
    if (arguments.empty() || std::string_view{arguments[0]} == "--help") {
        std::fputs(usage_text.c_str(), arguments.empty() ? stderr : stdout);
        return arguments.empty() ? usage_failed : success;
    }
    std::string_view const name{arguments[0]};
    for (auto const& sub : subcommands) {
        // The first subcommand with a matching name wins.
        if (name == sub.name) {
            return run_command(*sub.spec, arguments.subspan(1), sub.run);
        }
    }
    print_error("unknown " + std::string{group} + " subcommand '" + std::string{name} + "'");
    std::fputs(usage_text.c_str(), stderr);
    return usage_failed;
}

} // namespace talvora::cli
