#pragma once
// A wxWidgets application without a main window, started on the display named by DISPLAY
// (a virtual one, see with_xvfb.py) for the windowed tests and the screenshot program.

#include <wx/app.h>
#include <wx/init.h>

namespace talvora::testing {

class windowless_application : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts wxWidgets and ends it when it goes.
class application_scope {
public:
    application_scope(int& argc, char** argv) {
        wxApp::SetInstance(new windowless_application); // wxWidgets owns it until wxEntryCleanup
        started_ = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    application_scope(application_scope const&) = delete;
    application_scope& operator=(application_scope const&) = delete;
    ~application_scope() {
        if (started_)
            wxTheApp->OnExit();
        wxEntryCleanup();
    }
    bool started() const noexcept { return started_; }

private:
    bool started_ = false;
};

} // namespace talvora::testing
