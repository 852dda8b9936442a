// Every dialog, filled like a user's, shows without GTK complaining about its layout: no
// control gets less room than GTK needs to draw its parts (a scroll bar shorter than its
// arrows and slider).
#include "gui/gtk_complaints.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/sample_windows.hpp"
#include "support/store_fixture.hpp"

#include <gtest/gtest.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace talvora::gui {
namespace {

class dialog_layout_test : public testing::store_fixture {};

TEST_F(dialog_layout_test, every_dialog_shows_without_gtk_complaints) {
    for (auto const& sample : testing::sample_dialogs(folder_.path())) {
        SCOPED_TRACE(sample.name);
        testing::gtk_complaints const complaints;
        wxWeakRef<wxTopLevelWindow> const window{sample.make()};
        testing::show_and_wait(*window);
        if (window) // an about box may have gone by itself
            window->Destroy();
        EXPECT_EQ(complaints.seen(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace talvora::gui
