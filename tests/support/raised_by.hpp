#pragma once

#include "talvora/error/exceptions.hpp"

#include <stdexcept>

namespace talvora::testing {

// The winapi_error that `action` raises; anything else, or nothing, fails the test.
template <typename Action>
winapi_error raised_by(Action&& action) {
    try {
        action();
    } catch (winapi_error const& error) {
        return error;
    }
    throw std::runtime_error{"nothing was raised"};
}

} // namespace talvora::testing
