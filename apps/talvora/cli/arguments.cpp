/*
 * Turns a command line into named option values and positional arguments according to a
 * command_spec, and renders that spec as help text. Both parse and usage_text use the shared
 * help_option, so "--help" is accepted and listed for every command without appearing in any spec.
 * parsed_arguments is filled only by parse, its friend.
 */
#include "cli/arguments.hpp"

#include <algorithm>

namespace talvora::cli {
namespace {

// An empty value_name makes this a flag.
option_spec const help_option{"help", "", "show this help and exit"};

option_spec const* find_option(command_spec const& spec, std::string_view name) {
    // Checked before the spec's own options, so a spec option named "help" would never be found.
    if (name == help_option.name) {
        return &help_option;
    }
    auto const found = std::ranges::find(spec.options, name, &option_spec::name);
    return found == spec.options.end() ? nullptr : &*found;
}

} // namespace

std::optional<std::string> parsed_arguments::value(std::string_view option) const {
    auto const found = values_.find(option);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

parsed_arguments parse(command_spec const& spec, std::span<char const* const> arguments) {
    parsed_arguments parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view const argument{arguments[i]};
        // A single dash such as "-x" is not an option here and lands among the positionals, as
        // does everything after "--".
        if (options_ended || !argument.starts_with("--")) {
            parsed.positional_.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        std::string_view name = argument.substr(2);
        std::optional<std::string> inline_value;
        // Splits at the first '=': "--store=Root=x" gives the name "store" and the value "Root=x".
        if (auto const equals = name.find('='); equals != std::string_view::npos) {
            inline_value = std::string{name.substr(equals + 1)};
            name = name.substr(0, equals);
        }
        option_spec const* const option = find_option(spec, name);
        if (option == nullptr) {
            throw usage_error{"unknown option --" + std::string{name}};
        }
        if (option->value_name.empty()) {
            if (inline_value) {
                throw usage_error{"--" + std::string{name} + " takes no value"};
            }
            // A flag is recorded with an empty value so that has() reports it; a repeated option
            // overwrites the earlier value.
            parsed.values_[std::string{name}] = "";
        } else if (inline_value) {
            parsed.values_[std::string{name}] = *inline_value;
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it begins with "--": "--store
            // --help" sets store to "--help".
            parsed.values_[std::string{name}] = arguments[++i];
        } else {
            throw usage_error{"--" + std::string{name} + " needs " +
                              std::string{option->value_name}};
        }
    }
    return parsed;
}

std::string usage_text(command_spec const& spec) {
    std::string text = "Usage: talvora " + std::string{spec.name} + " " +
                       std::string{spec.synopsis} + "\n\n" + std::string{spec.summary} +
                       "\n\nOptions:\n";
    // A copy, so help can be appended and listed last without changing the spec.
    std::vector<option_spec> options = spec.options;
    options.push_back(help_option);
    // The widest "name value" without its "--": for "store" with "NAME" it is 5 + 1 + 4 = 10, and
    // each left column is then padded to 14, which leaves at least two spaces after "--store
    // NAME".
    std::size_t width = 0;
    for (auto const& option : options) {
        width = std::max(width, option.name.size() +
                                    (option.value_name.empty() ? 0 : option.value_name.size() + 1));
    }
    for (auto const& option : options) {
        std::string left = "--" + std::string{option.name};
        if (!option.value_name.empty()) {
            left += " " + std::string{option.value_name};
        }
        left.resize(width + 4, ' ');
        text += "  " + left + std::string{option.help} + "\n";
    }
    if (!spec.details.empty()) {
        text += "\n" + std::string{spec.details};
        // The text always ends on a newline, whether or not the details did.
        if (!spec.details.ends_with('\n')) {
            text += "\n";
        }
    }
    return text;
}

} // namespace talvora::cli
