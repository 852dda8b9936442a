#pragma once

#include <mutex>
#include <utility>

namespace talvora {

// A function the program installs once for the whole process (how to show an error, how
// to ask for a passphrase, ...) and any thread calls. Callers take a copy, so a hook may be
// replaced while another thread is using the old one.
template <typename Function>
class process_hook {
public:
    // Installs `function` and returns the one it replaces.
    Function set(Function function) {
        std::scoped_lock lock{mutex_};
        std::swap(function_, function);
        return function;
    }

    Function get() const {
        std::scoped_lock lock{mutex_};
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

} // namespace talvora
