#include "gui/gui_fixture.hpp"

#include "talvora/text/utf.hpp"

#include <gtk/gtk.h>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

namespace talvora::testing {

bool process_events_until(std::function<bool()> const& done,
                          std::chrono::milliseconds give_up_after) {
    auto const deadline = std::chrono::steady_clock::now() + give_up_after;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    return true;
}

void show_and_wait(wxWindow& window) {
    window.Show();
    process_events_until([&window] { return window.IsShownOnScreen(); });
    // A few more rounds so the first paint and size events are through.
    for (int round = 0; round < 20; ++round) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

std::wstring accessible_name(wxWindow& window) {
    AtkObject* const object = gtk_widget_get_accessible(window.GetHandle());
    char const* const name = object ? atk_object_get_name(object) : nullptr;
    return name ? text::utf8_to_wide_lenient(name) : std::wstring{};
}

std::string accessible_role_name(wxWindow& window) {
    AtkObject* const object = gtk_widget_get_accessible(window.GetHandle());
    return object ? atk_role_get_name(atk_object_get_role(object)) : "";
}

wxColour pixel_at(wxBitmap const& bitmap, int x, int y) {
    wxImage const image = bitmap.ConvertToImage();
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

} // namespace talvora::testing
