#pragma once

#include <optional>
#include <string>

namespace talvora::testing {

// Sets (or, with nullopt, unsets) an environment variable and restores it afterwards.
class env_guard {
public:
    env_guard(std::string name, std::optional<std::string> const& value);
    env_guard(env_guard const&) = delete;
    env_guard& operator=(env_guard const&) = delete;
    ~env_guard();

private:
    static void assign(std::string const& name, std::optional<std::string> const& value);

    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace talvora::testing
