#pragma once
// Every dialog and widget of the GUI layer, filled with data like a user's: what the
// keyboard tests walk through and the screenshot program photographs.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxTopLevelWindow;

namespace talvora::testing {

// One window to look at: a name for it (the screenshot's file name) and how it is made; the
// caller destroys the window.
struct sample_window {
    std::string name;
    std::function<wxTopLevelWindow*()> make;
};

// The dialogs, their settings kept in `scratch`. The certificates they show are put into
// the user's certificate stores (TALVORA_STORE_DIR is expected to name a scratch folder).
std::vector<sample_window> sample_dialogs(std::filesystem::path const& scratch);

// A frame with the painted widgets: the logo, the glowing label, the spinner and the item
// list's rows around the current one.
sample_window sample_widgets();

} // namespace talvora::testing
