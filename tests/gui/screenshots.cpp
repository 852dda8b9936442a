// Photographs every dialog and widget of the GUI layer with sample data, for reviewing the
// look: one PNG file per window (and one more per further page of a window with pages) in
// the folder given. Run it on a display of its own: scripts/screenshots does.
//
// Usage: screenshots FOLDER
#include "gui/application_scope.hpp"
#include "gui/gui_fixture.hpp"
#include "gui/sample_windows.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"

#include <cstdio>
#include <gtk/gtk.h>
#include <memory>

#include <wx/bookctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace {

using namespace talvora;

struct gobject_unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using pixbuf_ptr = std::unique_ptr<GdkPixbuf, gobject_unref>;

// Writes what the display shows of the window into a PNG file.
bool photograph(wxTopLevelWindow& window, std::filesystem::path const& file) {
    GdkWindow* const shown = gtk_widget_get_window(window.GetHandle());
    if (shown == nullptr)
        return false;
    pixbuf_ptr const picture{gdk_pixbuf_get_from_window(shown, 0, 0, gdk_window_get_width(shown),
                                                        gdk_window_get_height(shown))};
    GError* error = nullptr;
    if (!picture || !gdk_pixbuf_save(picture.get(), file.c_str(), "png", &error, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "not on screen");
        if (error)
            g_error_free(error);
        return false;
    }
    return true;
}

// The first book among the window's descendants, if any.
wxBookCtrlBase* book_in(wxWindow& window) {
    for (auto* const child : window.GetChildren()) {
        if (auto* const book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
        if (auto* const found = book_in(*child))
            return found;
    }
    return nullptr;
}

// Photographs the window, and each further page of its book as NAME-pageN.png.
bool photograph_sample(testing::sample_window const& sample, std::filesystem::path const& folder) {
    wxWeakRef<wxTopLevelWindow> const window{sample.make()};
    testing::show_and_wait(*window);
    bool done = photograph(*window, folder / (sample.name + ".png"));
    if (auto* const book = book_in(*window)) {
        for (std::size_t page = 1; page < book->GetPageCount(); ++page) {
            book->SetSelection(page);
            testing::process_events_until([&] { return book->GetPage(page)->IsShownOnScreen(); });
            testing::show_and_wait(*window); // painted
            done = photograph(*window, folder / (sample.name + "-page" + std::to_string(page + 1) +
                                                 ".png")) &&
                   done;
        }
    }
    if (window)
        window->Destroy();
    return done;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: screenshots FOLDER\n", stderr);
        return 2;
    }
    std::filesystem::path const folder{argv[1]};
    std::filesystem::create_directories(folder);
    // The sample certificates and settings go to a scratch folder, never to the user's.
    testing::temp_folder const scratch;
    testing::env_guard const stores{"TALVORA_STORE_DIR", (scratch / "stores").string()};
    testing::env_guard const config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    testing::application_scope const application{argc, argv};
    if (!application.started()) {
        std::fprintf(stderr, "screenshots: no display (DISPLAY=%s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    auto samples = testing::sample_dialogs(scratch.path());
    samples.push_back(testing::sample_widgets());
    int failed = 0;
    for (auto const& sample : samples) {
        if (photograph_sample(sample, folder))
            std::printf("%s\n", (folder / (sample.name + ".png")).c_str());
        else
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
