#include "talvora/data/quiet_wx_log.hpp"

#include <semaphore>
#include <thread>

#include <gtest/gtest.h>
#include <wx/log.h>

namespace talvora::data {
namespace {

// Two threads whose quiet scopes overlap, the first ending first. Each restoring what it
// found, as wxLogNull does, would switch logging on while the second is still quiet and
// leave it off at the end.
TEST(quiet_wx_log, overlapping_scopes_keep_logging_off_until_the_last_one_ends) {
    ASSERT_TRUE(wxLog::IsEnabled());
    std::binary_semaphore first_began{0};
    std::binary_semaphore second_began{0};
    std::binary_semaphore first_ended{0};
    bool logging_in_second_after_first_ended = true;
    std::thread first{[&] {
        {
            quiet_wx_log const quiet;
            first_began.release();
            second_began.acquire();
        }
        first_ended.release();
    }};
    std::thread second{[&] {
        first_began.acquire();
        quiet_wx_log const quiet;
        second_began.release();
        first_ended.acquire();
        logging_in_second_after_first_ended = wxLog::IsEnabled();
    }};
    first.join();
    second.join();
    EXPECT_FALSE(logging_in_second_after_first_ended);
    EXPECT_TRUE(wxLog::IsEnabled());
}

} // namespace
} // namespace talvora::data
