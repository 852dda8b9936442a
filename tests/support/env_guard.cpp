/*
 * Saves a variable's current value before setting or unsetting it, and the destructor restores the
 * saved value, or unsets the variable when none was saved.
 */
#include "support/env_guard.hpp"

#include <cstdlib>

namespace talvora::testing {

env_guard::env_guard(std::string name, std::optional<std::string> const& value)
    : name_{std::move(name)} {
    // getenv gives null for an unset variable, which leaves saved_ empty so the destructor unsets
    // it again.
    if (char const* current = std::getenv(name_.c_str())) {
        saved_ = current;
    }
    assign(name_, value);
}

env_guard::~env_guard() {
    assign(name_, saved_);
}

void env_guard::assign(std::string const& name, std::optional<std::string> const& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

} // namespace talvora::testing
