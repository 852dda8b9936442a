#pragma once

#include <chrono>
#include <memory>
#include <source_location>

namespace talvora::utils {

// A request to stop long work: the program's cancel button (or Ctrl-C) calls `cancel`, and
// the work in progress (HTTP transfers and the waits between their attempts, hashing
// documents, copying archive entries) notices it within about a second and raises the
// "cancelled by the user" error (code 1223). Copies share one state, so the token can be
// handed to the thread that does the work while the one that shows the button keeps its own.
class cancel_token {
public:
    cancel_token();

    void cancel() const noexcept;
    bool cancelled() const noexcept;

    // Waits for `duration` or until the token is cancelled, whichever comes first; true when
    // it was cancelled.
    bool wait_for(std::chrono::milliseconds duration) const;

private:
    struct state;
    std::shared_ptr<state> state_;
};

// Makes `token` the current thread's token while the scope lives: the work below the code
// that installs it (any layer, any depth) reaches it through `current_cancel_token`. Scopes
// nest; the previous token returns when the scope ends.
class cancellation_scope {
public:
    explicit cancellation_scope(cancel_token token);
    ~cancellation_scope();

    cancellation_scope(cancellation_scope const&) = delete;
    cancellation_scope& operator=(cancellation_scope const&) = delete;

private:
    cancel_token const* previous_;
    cancel_token token_;
};

// The current thread's token; a token nobody can cancel when no scope is installed.
cancel_token const& current_cancel_token() noexcept;

// Raises winapi_error "Action cancelled by user" with code 1223 when the current thread's
// token was cancelled.
void throw_if_cancelled(std::source_location where = std::source_location::current());

} // namespace talvora::utils
