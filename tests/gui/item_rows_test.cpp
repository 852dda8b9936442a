// Rows of the item list painted on a real display with the build's pictures and the
// desktop's file icons.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/item_row_painter.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <memory>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace talvora::gui {
namespace {

// icon_for hands back a reference into the cache: the same address for a path in another folder
// with the extension in capitals shows the lookup is kept per type and ignores case, and unknown
// or missing extensions still yield a usable icon.
TEST(file_icon_cache, finds_an_icon_per_file_type_once) {
    file_icon_cache icons{wxSize{32, 32}};
    auto const& pdf = icons.icon_for("/tmp/report.pdf");
    ASSERT_TRUE(pdf.IsOk());
    EXPECT_EQ(pdf.GetWidth(), 32);
    EXPECT_EQ(pdf.GetHeight(), 32);
    EXPECT_EQ(&icons.icon_for("/home/other/SCAN.PDF"), &pdf); // the same type, looked up once
    EXPECT_TRUE(icons.icon_for("/tmp/notes.txt").IsOk());
    EXPECT_TRUE(icons.icon_for("/tmp/archive.no-such-type").IsOk()); // a plain file's icon
    EXPECT_TRUE(icons.icon_for("/tmp/README").IsOk());
}

// One valid signature and one valid timestamp whose authority is trusted, the state that should
// fill both overlays with the good colour.
std::shared_ptr<pki::file_verification_results> verified_and_trusted() {
    auto results = std::make_shared<pki::file_verification_results>();
    auto signature = std::make_shared<pki::signature_verification_result>();
    signature->checked = signature->valid = true;
    results->signatures.push_back(signature);
    auto timestamp = std::make_shared<pki::timestamp_verification_result>();
    timestamp->checked = timestamp->valid = timestamp->tsa_trusted = true;
    results->timestamps.push_back(timestamp);
    return results;
}

class item_rows_test : public ::testing::Test {
protected:
    // What the row paints in a 400-pixel wide rectangle of its height.
    wxBitmap paint(item_row const& item, row_nearness nearness, bool selected) {
        // The bitmap takes the height the geometry gives this nearness, so the rectangle passed to
        // paint covers it exactly.
        auto const layout = layout_row(nearness, painter.metrics());
        wxBitmap canvas{400, layout.height, 24};
        {
            // The DC lives in its own scope so the bitmap is released from it before being
            // returned; a bitmap still selected into a memory DC should not be used elsewhere.
            wxMemoryDC dc{canvas};
            painter.paint(dc, wxRect{0, 0, 400, layout.height}, item, nearness, selected);
        }
        return canvas;
    }

    // The colour inside an overlay, clear of its glyph.
    wxColour overlay_colour(wxBitmap const& row, row_point overlay) {
        return testing::pixel_at(row, overlay.x + 4, overlay.y + 4);
    }

    testing::frame_owner frame = testing::make_frame(L"rows");
    image_store images{{TALVORA_PROGRAM_FOLDER}};
    file_icon_cache icons{wxSize{32, 32}};
    // Members are built in declaration order, so the frame, images and icons exist before the
    // painter that takes references to them; moving the painter up would hand it unbuilt objects.
    item_row_painter painter{*frame, images, icons};
    wxColour const window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
};

TEST_F(item_rows_test, the_overlays_show_the_state_of_signatures_and_timestamps) {
    // The colours the good and unknown overlays are expected to fill, compared with near_colour's
    // default tolerance.
    wxColour const good{0x2e, 0x9e, 0x57};
    wxColour const unknown{0x8a, 0x93, 0x9c};
    auto const results = verified_and_trusted();
    // The overlay positions come from the same far layout the rows are painted with.
    auto const layout = layout_row(row_nearness::far, painter.metrics());

    auto const verified = paint({"/tmp/report.pdf", results.get()}, row_nearness::far, false);
    EXPECT_TRUE(testing::near_colour(overlay_colour(verified, layout.signature_overlay), good));
    EXPECT_TRUE(testing::near_colour(overlay_colour(verified, layout.timestamp_overlay), good));

    auto const unverified = paint({"/tmp/report.pdf", nullptr}, row_nearness::far, false);
    EXPECT_TRUE(
        testing::near_colour(overlay_colour(unverified, layout.signature_overlay), unknown));
    EXPECT_TRUE(
        testing::near_colour(overlay_colour(unverified, layout.timestamp_overlay), unknown));
}

TEST_F(item_rows_test, rows_near_the_current_one_are_taller_and_boxed) {
    std::optional<std::size_t> const current = 5;
    // Heights rise toward the current row 5 and the two neighbours match, as in the geometry
    // table.
    EXPECT_GT(painter.row_height(5, current), painter.row_height(4, current));
    EXPECT_GT(painter.row_height(6, current), painter.row_height(7, current));
    EXPECT_GT(painter.row_height(7, current), painter.row_height(8, current));
    EXPECT_EQ(painter.row_height(4, current), painter.row_height(6, current));

    item_row const item{"/tmp/report.pdf", nullptr};
    auto const far = paint(item, row_nearness::far, false);
    // A tolerance of 0 and a sample near the right edge: a far, unselected row leaves the window
    // colour there, while boxed and selected rows must change that pixel.
    EXPECT_TRUE(testing::near_colour(testing::pixel_at(far, 395, far.GetHeight() / 2), window, 0));
    for (auto const nearness :
         {row_nearness::current, row_nearness::neighbour, row_nearness::near}) {
        auto const boxed = paint(item, nearness, false);
        EXPECT_FALSE(
            testing::near_colour(testing::pixel_at(boxed, 395, boxed.GetHeight() / 2), window, 0));
    }
    auto const selected = paint(item, row_nearness::far, true);
    EXPECT_FALSE(testing::near_colour(testing::pixel_at(selected, 395, selected.GetHeight() / 2),
                                      window, 0));
}

TEST_F(item_rows_test, the_current_row_writes_its_three_extra_lines_below_the_name) {
    item_row const item{"/tmp/report.pdf", nullptr};
    auto const current = paint(item, row_nearness::current, false);
    auto const layout = layout_row(row_nearness::current, painter.metrics());
    int const line = painter.metrics().line_height;
    // The name and the three extra lines are centred as one block; with a height of 96 and lines
    // of 17 the block would start at (96 − 68) / 2 = 14.
    int const top = (layout.height - 4 * line) / 2;
    // Each of the four lines leaves ink in its band right of the icon.
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        wxBitmap const band =
            current.GetSubBitmap(wxRect{layout.text_x, top + index * line, 200, line});
        // The band's right end, 199 pixels past text_x, is taken as background, and more than 20
        // differing pixels counts as text.
        auto const background = testing::pixel_at(band, 199, line / 2);
        EXPECT_GT(testing::pixels_unlike(band, background), 20);
    }
}

} // namespace
} // namespace talvora::gui
