#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::cli {

struct option_spec {
    std::string_view name;       // without the leading "--"
    std::string_view value_name; // empty for a flag
    std::string_view help;
};

struct command_spec {
    std::string_view name;     // "cert list"
    std::string_view synopsis; // "[--store NAME]"
    std::string_view summary;  // one line
    std::vector<option_spec> options;
    std::string_view details{}; // paragraphs after the options
};

// A mistake in how the command was called; reported with the usage and exit code 2.
struct usage_error {
    std::string message;
};

class parsed_arguments {
public:
    bool has(std::string_view option) const { return values_.contains(std::string{option}); }
    std::optional<std::string> value(std::string_view option) const;
    std::vector<std::string> const& positional() const noexcept { return positional_; }

private:
    friend parsed_arguments parse(command_spec const&, std::span<char const* const>);
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> positional_;
};

// Parses "--name value", "--name=value", flags and positional arguments ("--" ends the
// options). "--help" is always accepted. Raises usage_error.
parsed_arguments parse(command_spec const& spec, std::span<char const* const> arguments);

std::string usage_text(command_spec const& spec);

} // namespace talvora::cli
