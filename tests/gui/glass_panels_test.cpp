// The painted panels on a real display: painting through paint events, the pictures they
// draw, and what assistive technologies read.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/aero_glass_label.hpp"
#include "talvora/gui/aero_icon_panel.hpp"
#include "talvora/gui/aero_progress_panel.hpp"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/sizer.h>

namespace talvora::gui {
namespace {

using testing::accessible_name;
using testing::accessible_role_name;

// Counts the paints that reach its content.
class counting_panel : public aero_glass_panel {
public:
    // Places the panel at the origin, 60 x 40 in size, and passes `draws` on to the base; the test
    // below expects paint events to reach draw_content only when it is true.
    counting_panel(wxWindow* parent, bool draws)
        : aero_glass_panel{parent, {0, 0}, {60, 40}, draws} {}
    // Counts calls instead of drawing, so a test can see whether the base passed a paint on to the
    // content.
    void draw_content(wxDC&, wxPoint, int, int) override { ++paints; }
    int paints = 0;
};

// Two panels built alike except for `draws` sit side by side in one shown frame and are refreshed
// together. The name check shows that the base names its window "panel".
TEST(aero_glass_panel, paints_its_content_plainly_only_when_it_draws_content) {
    auto const frame = testing::make_frame(L"panels");
    auto* const drawing = new counting_panel(frame.get(), true);
    auto* const plain = new counting_panel(frame.get(), false);
    auto* const sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(drawing);
    sizer->Add(plain);
    frame->SetSizer(sizer);
    testing::show_and_wait(*frame);
    drawing->Refresh();
    plain->Refresh();

    // Waiting until the drawing panel has been painted gives the plain one the same rounds of
    // events. Its zero count then means its paints never reached draw_content, not that no paint
    // had arrived yet.
    EXPECT_TRUE(testing::process_events_until([drawing] { return drawing->paints > 0; }));
    EXPECT_EQ(plain->paints, 0);
    EXPECT_EQ(drawing->GetName(), L"panel");
}

// Fills a square of side `size` with one colour. The tests use 16 red pixels a side, so the
// picture's edges can be found by colour.
wxBitmap solid_bitmap(int size, wxColour const& colour) {
    wxImage picture{size, size};
    picture.SetRGB(wxRect{0, 0, size, size}, colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap{picture};
}

// An icon panel with no bitmap paints nothing. A 16-pixel bitmap drawn at (8, 8) covers 8 to 23 on
// both axes, so (8, 8) and (23, 23) are red, and (7, 7) and (24, 24) keep the white background.
TEST(aero_icon_panel, draws_its_picture_at_8_8) {
    auto const frame = testing::make_frame(L"icon");
    auto* const panel = new aero_icon_panel(frame.get(), {0, 0}, {64, 64}, L"Talvora");
    EXPECT_EQ(testing::pixels_unlike(testing::painted_content(*panel, *wxWHITE), *wxWHITE), 0);

    panel->set_bitmap(solid_bitmap(16, *wxRED));
    auto const painted = testing::painted_content(*panel, *wxWHITE);

    EXPECT_TRUE(testing::near_colour(testing::pixel_at(painted, 8, 8), *wxRED));
    EXPECT_TRUE(testing::near_colour(testing::pixel_at(painted, 23, 23), *wxRED));
    EXPECT_TRUE(testing::near_colour(testing::pixel_at(painted, 7, 7), *wxWHITE));
    EXPECT_TRUE(testing::near_colour(testing::pixel_at(painted, 24, 24), *wxWHITE));
    EXPECT_EQ(accessible_name(*panel), L"Talvora");
    EXPECT_EQ(accessible_role_name(*panel), "image");
}

// The panel is 100 pixels square, so its centre is (50, 50), where the 16-pixel red picture is
// drawn, and the ring of dots lies around it.
TEST(aero_progress_panel, turns_its_ring_of_dots_around_the_centre_picture) {
    auto const frame = testing::make_frame(L"spinner");
    auto* const panel =
        new aero_progress_panel(frame.get(), 100, solid_bitmap(16, *wxRED), L"Signing files");
    auto* const sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel); // keeps its 100 x 100 pixels
    frame->SetSizer(sizer);
    testing::show_and_wait(*frame);
    // An assertion, because every coordinate below assumes this client size; a stretched panel
    // would move the centre.
    ASSERT_EQ(panel->GetClientSize(), wxSize(100, 100));
    auto const before = testing::painted_content(*panel, *wxWHITE);

    EXPECT_TRUE(testing::near_colour(testing::pixel_at(before, 50, 50), *wxRED));
    // Dot 0, the largest, sits at angle 0 at step 0: half the ring radius (46) right of the
    // centre.
    EXPECT_FALSE(testing::near_colour(testing::pixel_at(before, 50 + 23, 50), *wxWHITE, 40));

    // The loop advances the spinner itself once per round of events and stops as soon as step()
    // reads 1, so one step lies between the two paintings.
    EXPECT_TRUE(testing::process_events_until([panel] {
        panel->advance();
        return panel->step() == 1;
    }));
    auto const after = testing::painted_content(*panel, *wxWHITE);
    // More pixels than the 16 x 16 centre picture differ from white, so the dots are still drawn
    // after the step.
    EXPECT_GT(testing::pixels_unlike(after, *wxWHITE), 16 * 16);
    EXPECT_EQ(accessible_name(*panel), L"Signing files");
    EXPECT_EQ(accessible_role_name(*panel), "animation");
}

// Members are built in declaration order, so the frame exists before the 300 x 32 label is
// parented to it.
class aero_glass_label_test : public ::testing::Test {
protected:
    testing::frame_owner frame = testing::make_frame(L"label");
    aero_glass_label* label = new aero_glass_label(frame.get(), {0, 0}, {300, 32});
};

// With nothing set, the label paints nothing. Two calls with the same text leave a single entry,
// which is also the name screen readers get. The black foreground makes the letters differ from
// the white background of the painting.
TEST_F(aero_glass_label_test, shows_the_newest_text_and_names_it_for_screen_readers) {
    label->SetForegroundColour(*wxBLACK);
    EXPECT_EQ(testing::pixels_unlike(testing::painted_content(*label, *wxWHITE), *wxWHITE), 0);

    label->set_text(1, L"Podpisovanie súborov");
    label->set_text(2, L"Podpisovanie súborov");

    EXPECT_EQ(label->entries().entries().size(), 1u);
    EXPECT_EQ(accessible_name(*label), L"Podpisovanie súborov");
    EXPECT_EQ(accessible_role_name(*label), "label");
    auto const painted = testing::painted_content(*label, *wxWHITE);
    EXPECT_GT(testing::pixels_unlike(painted, *wxWHITE), 100); // the letters
}

// The frame is shown first so that the label's timer runs. Three texts leave three entries. The
// replaced ones are dropped first, leaving the newest at full opacity, and later the newest goes
// too, after which nothing is painted.
TEST_F(aero_glass_label_test, replaced_texts_fade_out_on_the_timer_then_the_newest_does) {
    testing::show_and_wait(*frame);
    label->set_text(1, L"Hashing");
    label->set_text(2, L"Signing");
    label->set_text(3, L"Timestamping");
    ASSERT_EQ(label->entries().entries().size(), 3u);

    EXPECT_TRUE(
        testing::process_events_until([this] { return label->entries().entries().size() == 1; }));
    EXPECT_EQ(label->entries().entries().back().text, L"Timestamping");
    EXPECT_EQ(label->entries().entries().back().opacity, 1.0); // before its 40th tick

    EXPECT_TRUE(
        testing::process_events_until([this] { return label->entries().entries().empty(); }));
    EXPECT_EQ(testing::pixels_unlike(testing::painted_content(*label, *wxWHITE), *wxWHITE), 0);
}

} // namespace
} // namespace talvora::gui
