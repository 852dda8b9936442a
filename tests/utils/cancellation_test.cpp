/*
 * Tests that a cancellation_scope makes its token the current thread's token until the scope ends,
 * that throw_if_cancelled then raises winapi_error with error_code::cancelled once the token is
 * cancelled, and that wait_for ends when another thread cancels.
 */
#include "talvora/utils/cancellation.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace talvora::utils {
namespace {

using namespace std::chrono_literals;

TEST(cancellation, without_a_scope_nothing_is_cancelled) {
    EXPECT_FALSE(current_cancel_token().cancelled());
    EXPECT_NO_THROW(throw_if_cancelled());
}

TEST(cancellation, a_cancelled_scope_raises_the_cancel_code_and_ends_with_its_scope) {
    cancel_token token;
    {
        cancellation_scope scope{token};
        EXPECT_NO_THROW(throw_if_cancelled());
        token.cancel();
        try {
            throw_if_cancelled();
            FAIL() << "not raised";
        } catch (winapi_error const& e) {
            EXPECT_EQ(e.code(), error_code::cancelled);
            EXPECT_EQ(e.message(), L"Action cancelled by user");
        }
    }
    // With the scope gone, the cancelled token no longer counts.
    EXPECT_NO_THROW(throw_if_cancelled());
}

TEST(cancellation, scopes_nest_and_belong_to_their_thread) {
    cancel_token outer;
    cancel_token inner;
    cancellation_scope outer_scope{outer};
    {
        cancellation_scope inner_scope{inner};
        inner.cancel();
        EXPECT_TRUE(current_cancel_token().cancelled());
        // A new thread has no scope, so it sees no cancellation.
        std::thread{[] { EXPECT_FALSE(current_cancel_token().cancelled()); }}.join();
    }
    EXPECT_FALSE(current_cancel_token().cancelled());
}

TEST(cancellation, a_wait_ends_early_when_another_thread_cancels) {
    cancel_token token;
    // false: the wait ran out without a cancel.
    EXPECT_FALSE(token.wait_for(1ms));
    // Cancelling the copy ends the wait on token, so copies share their state; true means
    // cancelled.
    std::thread canceller{[copy = token] { copy.cancel(); }};
    EXPECT_TRUE(token.wait_for(60s));
    canceller.join();
}

} // namespace
} // namespace talvora::utils
