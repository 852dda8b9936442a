// The main of the windowed tests: a wxWidgets application without a main window is
// initialised on the display given by DISPLAY (a virtual one, see with_xvfb.py), then the
// tests run on its GUI thread.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {

class test_application : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Starts wxWidgets before the tests and ends it after them.
class application_scope {
public:
    application_scope(int& argc, char** argv) {
        wxApp::SetInstance(new test_application); // wxWidgets owns it until wxEntryCleanup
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

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    application_scope const application{argc, argv};
    if (!application.started()) {
        fprintf(stderr, "cannot start the windowed tests: no display (DISPLAY=%s)\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 1;
    }
    return RUN_ALL_TESTS();
}
