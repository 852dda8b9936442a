/*
 * Tests label_text_entries, which keeps a list of texts, oldest first, each with an opacity:
 * set_text appends a text unless it equals the newest, and each tick fades the older entries by
 * their place and, after 40 ticks, the newest too, until entries drop out.
 */
#include "talvora/gui/label_text_entries.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

std::vector<double> opacities(label_text_entries const& texts) {
    std::vector<double> values;
    for (auto const& entry : texts.entries())
        values.push_back(entry.opacity);
    return values;
}

// set_text reports whether it added an entry; only the newest text is compared, so an older repeat
// adds again.
TEST(label_text_entries, the_same_text_twice_adds_one_entry) {
    label_text_entries texts;
    EXPECT_TRUE(texts.set_text(1, L"Signing"));
    EXPECT_FALSE(texts.set_text(2, L"Signing"));
    EXPECT_TRUE(texts.set_text(3, L"Timestamping"));
    EXPECT_TRUE(texts.set_text(4, L"Signing")); // no longer the newest text
    EXPECT_EQ(texts.entries().size(), 3u);
}

// With n entries the k-th, oldest first, keeps 1 - (1 - (k/n)^2) * 0.4 of its opacity per
// tick; the newest keeps all of it.
TEST(label_text_entries, one_tick_fades_the_older_entries_by_their_place) {
    struct case_row {
        int entries;
        std::vector<double> after_one_tick;
    };
    // For two entries the oldest has k/n = 1/2: 1 − (1 − 0.25) × 0.4 = 0.7.
    std::vector<case_row> const cases{
        {1, {1.0}},
        {2, {0.7, 1.0}},
        {3, {1.0 - (8.0 / 9.0) * 0.4, 1.0 - (5.0 / 9.0) * 0.4, 1.0}},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.entries);
        label_text_entries texts;
        for (int index = 0; index < row.entries; ++index)
            texts.set_text(index, L"text " + std::to_wstring(index));
        texts.tick();
        auto const values = opacities(texts);
        ASSERT_EQ(values.size(), row.after_one_tick.size());
        for (std::size_t index = 0; index < values.size(); ++index)
            EXPECT_NEAR(values[index], row.after_one_tick[index], 1e-12);
    }
}

TEST(label_text_entries, replaced_texts_fade_away_while_the_newest_stays_for_40_ticks) {
    label_text_entries texts;
    texts.set_text(1, L"Hashing");
    texts.set_text(2, L"Signing");
    texts.set_text(3, L"Timestamping");

    int ticks = 0;
    while (texts.entries().size() > 1) {
        texts.tick();
        ++ticks;
    }
    // The older entries vanish within the newest text's 40 steady ticks.
    EXPECT_LT(ticks, 40);
    EXPECT_EQ(texts.entries().back().text, L"Timestamping");

    while (ticks < 40) {
        texts.tick();
        ++ticks;
    }
    EXPECT_EQ(texts.entries().back().opacity, 1.0);
    texts.tick(); // the 41st tick of the newest text
    EXPECT_DOUBLE_EQ(texts.entries().back().opacity, 0.9);

    // No entry is still listed below 0.01 opacity, and the list ends empty.
    while (!texts.entries().empty()) {
        EXPECT_GE(texts.entries().back().opacity, 0.01);
        texts.tick();
    }
}

} // namespace
} // namespace talvora::gui
