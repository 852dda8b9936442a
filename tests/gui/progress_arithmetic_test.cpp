// The arithmetic of the progress dialog: gauge scale and movement, time estimates, when the
// dialog appears and how often the current file's name changes.
#include "talvora/gui/progress/gauge_motion.hpp"
#include "talvora/gui/progress/progress_model.hpp"
#include "talvora/gui/progress/time_estimate.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using namespace std::chrono_literals;

// The scale per item drops tenfold each time the count passes 10, 100, 1000 and 10000, and the
// range is count times scale, so it never exceeds 100000. For example, 11 items give scale 1000
// and range 11000, while 10001 items give scale 1 and range 10001.
TEST(gauge_motion, scale_and_range_follow_the_item_count) {
    struct row {
        std::size_t items;
        int scale;
        long range;
    };
    for (auto const& [items, scale, range] : {
             row{1, 10000, 10000},
             row{3, 10000, 30000},
             row{10, 10000, 100000},
             row{11, 1000, 11000},
             row{100, 1000, 100000},
             row{101, 100, 10100},
             row{1000, 100, 100000},
             row{1001, 10, 10010},
             row{10000, 10, 100000},
             row{10001, 1, 10001},
             row{20000, 1, 20000},
         }) {
        gauge_motion const gauge{items};
        EXPECT_EQ(gauge.scale(), scale) << items;
        EXPECT_EQ(gauge.range(), range) << items;
    }
}

// With 3 items the range is 30000. After one item is done, the first step moves the bar to 2 and
// the next stays below that item's 10000. Only after finish does stepping reach 30000, and a
// further step leaves it there.
TEST(gauge_motion, the_bar_creeps_towards_the_items_done_and_stops_at_the_end) {
    gauge_motion gauge{3};
    gauge.set_done(1);
    gauge.step();
    EXPECT_EQ(gauge.position(), 2); // e^(10000 / 10000) = 2.718...
    gauge.step();
    long const second = gauge.position();
    EXPECT_GT(second, 2);
    EXPECT_LT(second, 10000);
    gauge.finish();
    EXPECT_TRUE(gauge.finished());
    // The loop is bounded, so a bar that never reaches its end fails the check below instead of
    // hanging.
    for (int i = 0; i < 100000 && !gauge.at_end(); ++i)
        gauge.step();
    EXPECT_EQ(gauge.position(), 30000);
    gauge.step();
    EXPECT_EQ(gauge.position(), 30000);
}

// The rows show no figures while at most a tenth is done, including at exactly 0.10. At 0.15 after
// 30 s, the first estimate is 30 / 0.15 = 200 s in total, with 200 − 30 = 170 s remaining.
TEST(time_estimate, total_and_remaining_are_estimating_until_a_tenth_is_done) {
    time_estimate estimate;
    struct row {
        double fraction;
        long elapsed;
        std::optional<long> total;
        std::optional<long> remaining;
    };
    // 20 items of 10 s each; the smoothed total starts from the first estimate.
    for (auto const& [fraction, elapsed, total, remaining] : {
             row{0.0, 0, std::nullopt, std::nullopt}, row{0.05, 10, std::nullopt, std::nullopt},
             row{0.10, 20, std::nullopt, std::nullopt}, row{0.15, 30, 200, 170},
             row{0.5, 200, 341, 170}, // (1 - 0.707) * 200 + 0.707 * 400 = 341.4
         }) {
        auto const figures = estimate.update(fraction, elapsed);
        EXPECT_EQ(figures.elapsed, elapsed);
        EXPECT_EQ(figures.total, total) << fraction;
        EXPECT_EQ(figures.remaining, remaining) << fraction;
    }
}

// Hours do not wrap, so 100 hours read as 100:00:05, and a missing duration reads as still
// estimating.
TEST(time_estimate, durations_read_as_hours_minutes_seconds) {
    EXPECT_EQ(duration_text(0), L"0:00:00");
    EXPECT_EQ(duration_text(59), L"0:00:59");
    EXPECT_EQ(duration_text(3661), L"1:01:01");
    EXPECT_EQ(duration_text(100 * 3600 + 5), L"100:00:05");
    EXPECT_EQ(duration_text(std::nullopt), L"Estimating ...");
}

// The rows fit this rule: index items are done before the item and index + 1 after it, and the
// dialog is due once both the done count and the count left reach the delay. For example, with 10
// items and a delay of 3, after index 2 there are 3 done and 7 left, so it is due; after index 7
// there are 8 done and only 2 left, so it is not.
TEST(progress_model, the_dialog_appears_once_delay_items_are_done_and_as_many_remain) {
    struct row {
        std::size_t index, count, delay;
        bool before, after;
    };
    for (auto const& [index, count, delay, before, after] : {
             row{0, 5, 0, true, true},
             row{4, 5, 0, true, true},
             row{0, 2, 3, false, false}, // a merge-to of two files shows nothing
             row{1, 2, 3, false, false},
             row{1, 10, 3, false, false},
             row{2, 10, 3, false, true},
             row{3, 10, 3, true, true},
             row{7, 10, 3, true, false},
         }) {
        EXPECT_EQ(progress_due_before(index, count, delay), before)
            << index << " of " << count << ", delay " << delay;
        EXPECT_EQ(progress_due_after(index, count, delay), after)
            << index << " of " << count << ", delay " << delay;
    }
}

// Every update sets the plain file name, but the label moves on only once 250 ms have passed since
// its last change. At 100 ms it keeps first.pdf, at 351 ms it moves on, and the final index 4 of 4
// changes it at 400 ms, only 49 ms after the previous change.
TEST(progress_model, the_file_name_changes_at_most_every_250_ms_but_first_and_last) {
    auto const start = progress_clock::now();
    progress_model model{4, start};
    model.update(0, "/d/first.pdf", start);
    EXPECT_EQ(model.view().label, L"first.pdf");
    model.update(1, "/d/second.pdf", start + 100ms);
    EXPECT_EQ(model.view().label, L"first.pdf");
    EXPECT_EQ(model.view().file_name, L"second.pdf"); // the plain text follows every item
    model.update(2, "/d/third.pdf", start + 351ms);
    EXPECT_EQ(model.view().label, L"third.pdf");
    model.update(4, "/d/last.pdf", start + 400ms);
    EXPECT_EQ(model.view().label, L"last.pdf");
}

// Once cancelled with a caption, every update returns false and the label keeps the caption, while
// the plain file name still follows the items.
TEST(progress_model, a_cancelling_caption_holds_the_name_until_the_end) {
    auto const start = progress_clock::now();
    progress_model model{3, start};
    model.update(0, "/d/first.pdf", start);
    model.cancel(L"Stopping");
    EXPECT_TRUE(model.cancelled());
    EXPECT_EQ(model.view().label, L"Stopping");
    EXPECT_FALSE(model.update(0, "/d/first.pdf", start + 1s));
    EXPECT_FALSE(model.update(3, "/d/third.pdf", start + 2s));
    EXPECT_EQ(model.view().label, L"Stopping");
    EXPECT_EQ(model.view().file_name, L"third.pdf");
}

// An empty caption does not replace the label, so it keeps naming files after cancel.
TEST(progress_model, cancelling_without_a_caption_keeps_naming_the_files) {
    auto const start = progress_clock::now();
    progress_model model{3, start};
    model.update(0, "/d/first.pdf", start);
    model.cancel(std::wstring{});
    EXPECT_FALSE(model.update(3, "/d/third.pdf", start + 1s));
    EXPECT_EQ(model.view().label, L"third.pdf");
}

// With one of four items done after 10 s, the share is 25.0 %. A quarter is past the tenth
// threshold, so the estimates are 10 / 0.25 = 40 s in total and 30 s remaining. After cancel()
// with no caption, updates still return false.
TEST(progress_model, texts_tell_the_share_done_and_the_times) {
    auto const start = progress_clock::now();
    progress_model model{4, start};
    EXPECT_TRUE(model.update(1, "/d/a.pdf", start + 10s));
    auto const view = model.view();
    EXPECT_EQ(view.progress_line, L"Progress:   [1 / 4] - 25.0 %");
    EXPECT_EQ(view.elapsed, L"Elapsed time: 0:00:10");
    EXPECT_EQ(view.total, L"Estimated total time: 0:00:40");
    EXPECT_EQ(view.remaining, L"Estimated remaining time: 0:00:30");
    model.cancel();
    EXPECT_FALSE(model.update(2, "/d/b.pdf", start + 20s));
}

} // namespace
} // namespace talvora::gui
