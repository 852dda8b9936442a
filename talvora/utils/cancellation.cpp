/*
 * Implements cooperative cancellation: copies of a token share one flag with a mutex and condition
 * variable, a scope makes a token the thread's current one through a thread-local pointer, and
 * throw_if_cancelled raises the cancelled error from that token.
 */
#include "talvora/utils/cancellation.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace talvora::utils {

namespace {

constexpr localisation::catalogue_message action_cancelled{{.sorvane = 190},
                                                           L"Action cancelled by user"};

// Points at the token_ of the innermost live scope on this thread; null when none is installed.
thread_local cancel_token const* current_token = nullptr;

} // namespace

struct cancel_token::state {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
};

cancel_token::cancel_token() : state_{std::make_shared<state>()} {}

void cancel_token::cancel() const noexcept {
    {
        // Setting the flag under the mutex keeps a waiter from checking it and then missing the
        // notification before it sleeps.
        std::scoped_lock lock{state_->mutex};
        state_->cancelled.store(true);
    }
    state_->changed.notify_all();
}

bool cancel_token::cancelled() const noexcept {
    return state_->cancelled.load();
}

bool cancel_token::wait_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock{state_->mutex};
    // The predicate absorbs spurious wakeups; its value at return is the result, so true means
    // cancelled even when the timeout also ran out.
    return state_->changed.wait_for(lock, duration, [this] { return state_->cancelled.load(); });
}

cancellation_scope::cancellation_scope(cancel_token token)
    : previous_{current_token}, token_{std::move(token)} {
    current_token = &token_;
}

cancellation_scope::~cancellation_scope() {
    // Scopes on one thread must end in reverse order of creation, or an outdated pointer is put
    // back.
    current_token = previous_;
}

cancel_token const& current_cancel_token() noexcept {
    // Nothing can reach this token to cancel it, so callers always get a valid reference.
    static cancel_token const never_cancelled;
    return current_token != nullptr ? *current_token : never_cancelled;
}

void throw_if_cancelled(std::source_location where) {
    if (current_cancel_token().cancelled())
        throw winapi_error{localisation::translate(action_cancelled), error_code::cancelled, where};
}

} // namespace talvora::utils
