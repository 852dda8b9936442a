/*
 * Tests the error guards. guarded_call runs an action and, if it throws, presents one message and
 * returns false; guarded_check hands a failure to a callback instead of presenting it. The fixture
 * installs a presenter that records each presentation and puts the earlier presenter back
 * afterwards, so no real dialog appears. The cases pin which exception kinds get their own title
 * and text and which get the caller's fallback.
 */
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/guard.hpp"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace talvora {
namespace {

// One recorded presentation: what a guard passed to the presenter.
struct presented {
    std::wstring title;
    std::wstring text;
    message_icon icon;
};

// Captures what the guards present for the length of a test.
class guard_test : public ::testing::Test {
protected:
    void SetUp() override {
        // set_error_presenter returns the presenter it replaces; keeping it lets TearDown restore
        // it.
        previous_ = set_error_presenter(
            [this](std::wstring const& title, std::wstring const& text, message_icon icon) {
                // The lambda captures this, so it must not stay installed once the fixture is
                // gone; TearDown removes it.
                shown_.push_back({title, text, icon});
            });
    }
    void TearDown() override { set_error_presenter(previous_); }

    std::vector<presented> shown_;

private:
    error_presenter previous_;
};

TEST_F(guard_test, a_completed_action_shows_nothing) {
    // The last two arguments are the fallback text and the fallback title, as the later cases
    // show.
    EXPECT_TRUE(guarded_call([] {}, L"Unknown error", L"Error"));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(guard_test, a_system_error_is_titled_with_its_message_and_shows_the_code_text) {
    EXPECT_FALSE(guarded_call(
        [] {
            // A winapi_error's message becomes the title, and the system text for its code becomes
            // the body.
            throw winapi_error{L"Error opening file", error_code::file_not_found};
        },
        L"Unknown error", L"Error"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, L"Error opening file");
    // This is the sentence system_error_text gives file_not_found, not the thrown message.
    EXPECT_EQ(shown_[0].text, L"The file could not be found.");
    EXPECT_EQ(shown_[0].icon, message_icon::error);
}

TEST_F(guard_test, an_http_error_shows_its_details) {
    EXPECT_FALSE(guarded_call(
        [] {
            // An http_error's second argument, its details, becomes the body.
            throw http_error{L"HTTP error", L"Service unavailable", 503};
        },
        L"Unknown error", L"Error"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, L"HTTP error");
    EXPECT_EQ(shown_[0].text, L"Service unavailable");
}

TEST_F(guard_test, errors_of_other_kinds_show_the_fallback) {
    // The four failures are bad_alloc, a library logic_error, the namespace's own runtime_error
    // (wide text, no details) and a bare int. Each takes the fallback title and text.
    std::vector<std::function<void()>> const failures{
        [] { throw std::bad_alloc{}; },
        [] { throw std::logic_error{"library"}; },
        [] { throw runtime_error{L"no details"}; },
        [] { throw 42; },
    };
    for (auto const& failure : failures) {
        EXPECT_FALSE(guarded_call(failure, L"Unknown error", L"Startup error"));
    }
    // One presentation per failure: none is swallowed or shown twice.
    ASSERT_EQ(shown_.size(), failures.size());
    for (auto const& shown : shown_) {
        EXPECT_EQ(shown.title, L"Startup error");
        EXPECT_EQ(shown.text, L"Unknown error");
    }
}

// In this overload the second argument is the value the action must return for success.
TEST_F(guard_test, the_result_variant_requires_the_success_value) {
    std::function<bool()> const succeeds = [] { return true; };
    std::function<bool()> const declines = [] { return false; };
    std::function<bool()> const fails = []() -> bool { throw std::runtime_error{"x"}; };

    EXPECT_TRUE(
        guarded_call(succeeds, true, L"Error during application initialization", L"Startup error"));
    // A result other than the success value returns false without presenting anything, since
    // nothing went wrong.
    EXPECT_FALSE(
        guarded_call(declines, true, L"Error during application initialization", L"Startup error"));
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(
        guarded_call(fails, true, L"Error during application initialization", L"Startup error"));
    ASSERT_EQ(shown_.size(), 1u);
    // std::runtime_error is no detailed kind, so the fallback title is used.
    EXPECT_EQ(shown_[0].title, L"Startup error");
}

// A check's failure is recorded as its finding; running out of memory is no finding about
// what was checked and ends the work instead.
TEST(guarded_check, records_failures_but_lets_memory_exhaustion_through) {
    // completed means no callback ran, recorded means the detailed callback ran, recorded_unknown
    // means the generic one ran, and raised means the exception escaped.
    enum class outcome { completed, recorded, recorded_unknown, raised };
    struct row {
        std::function<void()> check;
        outcome expected;
    };
    for (auto const& [check, expected] : std::vector<row>{
             {[] {}, outcome::completed},
             {[] {
                  // Both winapi_error and http_error are expected to reach the callback that takes
                  // a detailed_runtime_error.
                  throw winapi_error{L"Error reading archive", error_code::invalid_data};
              },
              outcome::recorded},
             {[] {
                  throw http_error{L"HTTP error", L"Service unavailable", 503};
              },
              outcome::recorded},
             {[] { throw std::logic_error{"library"}; }, outcome::recorded_unknown},
             {[] { throw runtime_error{L"no details"}; }, outcome::recorded_unknown},
             {[] { throw std::bad_alloc{}; }, outcome::raised},
         }) {
        // Starting at completed means that a check which neither calls back nor throws reads as
        // completed.
        outcome seen = outcome::completed;
        try {
            guarded_check(
                check, [&](detailed_runtime_error const&) { seen = outcome::recorded; },
                [&] { seen = outcome::recorded_unknown; });
        } catch (std::bad_alloc const&) {
            seen = outcome::raised;
        }
        EXPECT_EQ(seen, expected);
    }
}

} // namespace
} // namespace talvora
